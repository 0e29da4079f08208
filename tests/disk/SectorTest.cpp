/*
 * Checks how sectors get to the flash and back: their layout and checksums, the agreement of cache
 * and flash, the spare-page copy made before a page is rewritten, the reserved area behind the
 * partitions, and FLAT pages. The fixtures mount a disk in their constructors, and the tests
 * compare what it returns with the raw bytes of the MemoryFlash beneath it. Faults come from
 * failWhen(), which refuses chosen transfers, and from cutPowerAfter(), which interrupts a write
 * between or within its programs. After a reboot the tests reach the disk through rig.disk()
 * again.
 */
#include "DiskTesting.h"

namespace disk_testing {
namespace {

class Sectors : public testing::TestWithParam<DiskKind> {
protected:
    Sectors() { mountWithPartition(rig); }

    // Must stay ahead of the two references, which are initialised from it in order of
    // declaration.
    MemoryDisk rig{GetParam().geometry, GetParam().version};
    IKDOSDisk& disk = rig.disk();
    MemoryFlash& flash = rig.flash();
};
INSTANTIATE_TEST_SUITE_P(Disks, Sectors, testing::ValuesIn(kEveryKind), kByName);

TEST_P(Sectors, LieBackToBackWithTheirVersionsChecksumUpToTheEndOfTheDevice) {
    // Put out of order, so that each sector's place has to come from its number and not from the
    // order of writing.
    for (SectorNumber sector : {41, 42, 99, 40}) ASSERT_OK(put(disk, sector, sector));
    ASSERT_OK(disk.flushSectors());
    for (SectorNumber sector : {40, 41, 42, 99}) {
        ByteVector expected = randomBytes(264, sector);
        // The checksum sits in bytes 6 and 7 and covers the 256 bytes from offset 8. Version 1
        // stores an XMODEM CRC big-endian, version 3 a Modbus CRC little-endian. Bytes 0 to 5 are
        // not covered.
        const ConstBytes covered = ConstBytes(expected).subspan(8);
        if (GetParam().version == DiskVersion::V1) {
            storeBig16(expected, 6, referenceXmodem(covered));
        } else {
            storeLittle16(expected, 6, referenceModbus(covered));
        }
        EXPECT_EQ(copyOf(flash.unit(sector)), expected);
    }

    const SectorNumber end = flash.memory().size() / 264;
    PageImage image;
    EXPECT_OK(disk.readSector(end - 1, image));
    EXPECT_EQ(disk.readSector(end, image), Result::OutOfRange);
    EXPECT_EQ(disk.writeSector(end, image), Result::OutOfRange);
}

TEST_P(Sectors, FlashSectorsAreThoseOfTheDevice) {
    for (unsigned page = 0; page < flash.pageCount(); ++page) {
        // The last sector of a page shows an error at a border best. With four sectors to a page,
        // sector 31 ends page 7 and flash sector 0, and sector 35 belongs to page 8 in flash
        // sector 1.
        const SectorNumber last = (page + 1) * disk.sectorsPerPage() - 1;
        ASSERT_EQ(disk.flashSectorOf(last), flash.sectorOfPage(page));
    }
}

TEST_P(Sectors, AFailedTransferIsReportedAndNothingIsProgrammedAfterIt) {
    for (const Result status : {Result::Ok, Result::Busy}) {
        // A transfer refused without an error of its own has to surface as MediumError.
        const Result expected = failed(status) ? status : Result::MediumError;
        flash.failWhen([](const Transfer&) { return true; }, status);
        EXPECT_EQ(disk.getSector(40).error(), expected);

        int failures = 0;
        for (Result written = expected; failed(written); ++failures) {
            int seen = 0;
            // Each round refuses one transfer further on. With failures at 2, transfers 0 and 1
            // pass and the third is refused, so seen must end at 3: a larger value would mean that
            // the write went on after the error. The loop ends with the round in which the write
            // needs no more transfers than were let through.
            flash.failWhen([&](const Transfer&) { return seen++ == failures; }, status);
            written = write(disk, 40, 1);
            EXPECT_EQ(written, seen > failures ? expected : Result::Ok);
            EXPECT_LE(seen, failures + 1);
        }
        // The successful round is counted too, so 3 stands for at least two different transfers
        // that were refused.
        EXPECT_GE(failures, 3);
    }
}

// What the cache hands out for a run of sectors: the image of each intact one, nothing for others.
std::vector<std::optional<ByteVector>> delivered(IKDOSDisk& disk, unsigned first, unsigned count) {
    std::vector<std::optional<ByteVector>> images;
    for (unsigned sector = first; sector < first + count; ++sector) {
        const auto lease = disk.getSector(sector);
        // The image is copied because the lease ends with this turn of the loop. A failed read and
        // a bad checksum both become an empty entry.
        images.push_back(lease && lease->isIntact() ? std::optional(copyOf(lease->image()))
                                                    : std::nullopt);
    }
    return images;
}

// Every boot slot holds a record, the one in force the newest. The sequence is not checksummed.
void fillBootSlots(MemoryDisk& rig) {
    const std::uint8_t inForce = rig.disk().bootSlot();
    const ByteVector record = copyOf(rig.flash().unit(inForce));
    for (std::uint8_t slot = 0; slot < 8; ++slot) {
        if (slot == inForce) continue;
        std::ranges::copy(record, rig.flash().unit(slot).begin());
        storeBig16(rig.flash().unit(slot), 2, loadBig16(record, 2) - 1);
    }
    // The slots were changed behind the cache's back, so cached copies of them are stale.
    rig.disk().dropCachedSectors(0, 8);
}

// The sectors that a write changes past the cache are held there beforehand.
TEST_P(Sectors, AfterAWritePastTheCacheItHandsOutWhatTheFlashHolds) {
    const unsigned perPage = disk.sectorsPerPage();
    const bool isV3 = GetParam().version == DiskVersion::V3;
    FlatPageBuffer flatPage;
    std::ranges::copy(randomBytes(flatPage.size(), 1), flatPage.begin());
    const auto changeTable = [&] {
        // Flipping one flag makes the stored table differ from the one before, however often this
        // runs.
        disk.partitionList().descriptorAt(0)->flags ^= 0x100;
        return disk.storePartitionTable();
    };
    const struct {
        const char* what;
        bool applies;
        unsigned first, count;
        std::function<Result()> write;
    } cases[] = {
        // With four slots to a page, a version-1 store also spoils a slot that its order passes
        // over.
        {"a boot record", true, 0, 8, changeTable},
        {"a copied page", true, 50 * perPage, perPage, [&] { return disk.copyPage(50, 60); }},
        {"a page saved to the spare page", isV3 && perPage > 1, 2047 * perPage, perPage,
         [&] { return write(disk, 10 * perPage, 1); }},
        {"a FLAT page", disk.pageSize() == 1056, 50 * perPage, perPage,
         [&] { return disk.writeFlatPage(50, flatPage); }},
        {"a verified FLAT page", disk.pageSize() == 1056, 50 * perPage, perPage,
         [&] { return disk.writeFlatPageVerified(50, flatPage); }},
        {"the boot area erased", true, 0, 8,
         [&] { return disk.eraseBootArea() ? Result::Ok : disk.lastError(); }},
    };
    std::uint32_t seed = 100;
    for (const auto& test : cases) {
        if (!test.applies) continue;
        SCOPED_TRACE(test.what);
        fillBootSlots(rig);
        for (const std::uint16_t page : {10, 50, 60, 2047}) {
            for (unsigned index = 0; index < perPage; ++index) {
                // A new seed for each sector keeps the pages different from one another and from
                // the previous case, so an unchanged sector cannot pass for a changed one.
                ASSERT_OK(write(disk, page * perPage + index, ++seed));
            }
        }
        // Reading the sectors here also brings them into the cache, where a copy that the write
        // fails to replace or drop would show up afterwards.
        const auto before = delivered(disk, test.first, test.count);
        ASSERT_TRUE(
            std::ranges::all_of(before, [](const auto& image) { return image.has_value(); }));

        ASSERT_OK(test.write());
        const auto cached = delivered(disk, test.first, test.count);
        // The first look may be served from the cache, the second has to come from the flash. Both
        // must agree, and differ from the content before the write.
        disk.dropCachedSectors(test.first, test.count);
        const auto stored = delivered(disk, test.first, test.count);
        EXPECT_TRUE(stored != before);
        for (unsigned index = 0; index < test.count; ++index) {
            EXPECT_TRUE(cached[index] == stored[index]) << "sector " << test.first + index;
        }
    }
}

// A change that waits in the cache for a sector that a write past the cache replaces goes to the
// flash first: it does not land over the new content later, nor is it lost where that write fails.
TEST_P(Sectors, AChangeThatWaitsForASectorThatAWritePastTheCacheReplacesGoesFirst) {
    const unsigned perPage = disk.sectorsPerPage();
    const bool isV3 = GetParam().version == DiskVersion::V3;
    const bool holdsFlatPages = disk.pageSize() == 1056;
    FlatPageBuffer flatPage;
    std::ranges::copy(randomBytes(flatPage.size(), 1), flatPage.begin());
    // A sector's own write loads its page first; a write of the whole page does not.
    const auto wholePageWrites =
        [loaded = std::optional<std::uint16_t>()](const Transfer& transfer) mutable {
            if (transfer.operation == Operation::Fetch) loaded = transfer.page;
            if (transfer.operation != Operation::Write) return false;
            // Takes the remembered page and clears it in one go. Fetch 50 and then Write 50
            // passes, while a Write 50 with no fetch before it compares an empty value with 50 and
            // is refused.
            return std::exchange(loaded, std::nullopt) != transfer.page;
        };
    // Flash sector 0 has eight pages. With four sectors to each this is sector 31, behind the
    // eight boot slots but still within what eraseBootArea() clears.
    const SectorNumber lastBootAreaSector = flash.sectorPageCount(0) * perPage - 1;
    const struct {
        const char* what;
        bool applies;
        // A memory of smaller pages refuses every FLAT page.
        bool canLand;
        unsigned sector;
        std::function<Result()> write;
        std::function<bool(const Transfer&)> failing;
    } cases[] = {
        {"a copied page", true, true, 50 * perPage + perPage - 1,
         [&] { return disk.copyPage(50, 60); },
         [](const Transfer& transfer) {
             return transfer.operation == Operation::Read && transfer.page == 60;
         }},
        {"a page saved to the spare page", isV3 && perPage > 1, true, 2047 * perPage,
         [&] { return write(disk, 10 * perPage, 1); },
         [](const Transfer& transfer) { return transfer.operation == Operation::Program; }},
        {"a FLAT page", true, holdsFlatPages, 50 * perPage,
         [&] { return disk.writeFlatPage(50, flatPage); }, wholePageWrites},
        {"a verified FLAT page", true, holdsFlatPages, 50 * perPage,
         [&] { return disk.writeFlatPageVerified(50, flatPage); }, wholePageWrites},
        // Last, as it leaves the disk without a boot record.
        {"the boot area erased", true, true, lastBootAreaSector,
         [&] { return disk.eraseBootArea() ? Result::Ok : disk.lastError(); }, wholePageWrites},
    };
    std::uint32_t seed = 100;
    for (const auto& test : cases) {
        for (const bool lands : {false, true}) {
            if (!test.applies || (lands && !test.canLand)) continue;
            SCOPED_TRACE(testing::Message() << test.what << (lands ? ", landing" : ", failing"));
            ASSERT_OK(put(disk, test.sector, ++seed));
            // A write that cannot land on this memory fails by itself and needs no injected error.
            if (!lands && test.canLand) flash.failWhen(test.failing);
            EXPECT_EQ(failed(test.write()), !lands);
            flash.stopFailing();

            // If the write failed, the waiting change must be on the flash. If it landed, this
            // flush must not bring the old change back over the new content.
            ASSERT_OK(disk.flushSectors());
            EXPECT_EQ(copyOf(flash.unit(test.sector)) == copyOf(sectorImage(disk, seed)), !lands);
        }
    }
}

TEST(SelfCheckingDevice, ItsFixedValuePassesForAChecksumAndSoDoesTheRealOne) {
    struct SelfCheckingFlash : MemoryFlash {
        using MemoryFlash::MemoryFlash;
        bool fixedChecksumMode() const override { return true; }
        std::uint16_t fixedChecksumValue() const override { return 0x1234; }
    };
    MemoryDisk rig(std::make_unique<SelfCheckingFlash>(kAT45DB041), DiskVersion::V3);
    ASSERT_OK(rig.mount());
    // The fixed value is stored big-endian, even on a version-3 disk whose real checksums are
    // little-endian. Sector 41 carries a real checksum, and sector 42, which was not written,
    // matches neither.
    storeBig16(rig.flash().unit(40), 6, 0x1234);
    ASSERT_OK(write(rig.disk(), 41, 1));
    EXPECT_OK(rig.disk().getIntactSector(40).error());
    EXPECT_OK(rig.disk().getIntactSector(41).error());
    EXPECT_EQ(rig.disk().getIntactSector(42).error(), Result::CheckFailed);
}

class RedundantCopy : public testing::Test {
protected:
    RedundantCopy() {
        mountWithPartition(rig, 1020);
        // Sectors 40 to 43 fill page 10. Its image is kept as the content that a save to spare
        // page 1020 has to preserve.
        for (SectorNumber sector = 40; sector < 44; ++sector) {
            EXPECT_OK(write(disk, sector, sector));
        }
        oldPage = copyOf(flash.page(10));
    }

    MemoryDisk rig{kAT45DB642, DiskVersion::V3};
    IKDOSDisk& disk = rig.disk();
    MemoryFlash& flash = rig.flash();
    ByteVector oldPage;
};

TEST_F(RedundantCopy, SavesTheOldPageUnlessItIsSwitchedOff) {
    ASSERT_OK(write(disk, 40, 1));
    EXPECT_EQ(copyOf(flash.page(1020)), oldPage);
    const RedundantWritePause pause(disk);
    // With the copy still on, this second write would save page 10 again, now with the new sector
    // 40, and page 1020 would no longer equal oldPage. Page 1021 lies outside the partition and
    // can be written only because of the pause.
    ASSERT_OK(write(disk, 41, 1));
    ASSERT_OK(write(disk, 1021 * 4, 1));
    EXPECT_EQ(copyOf(flash.page(1020)), oldPage);
}

TEST_F(RedundantCopy, APageWithoutASparePageIsNotWritten) {
    flash.resetCounters();
    EXPECT_EQ(write(disk, 1021 * 4, 1), Result::NotFound);
    // Pages 0 and 7 are boot pages, and 8192 is one past the last page of the device.
    for (const std::uint16_t spare : {0, 7, 8192}) {
        disk.partitionList().descriptorAt(0)->sparePage = spare;
        EXPECT_EQ(write(disk, 40, 1), Result::NotSupported);
    }
    disk.deletePartitionObjects();
    EXPECT_EQ(write(disk, 40, 1), Result::InvalidArgument);
    EXPECT_EQ(flash.counters().programs(), 0);
}

// The partition is pages 8 to 1020.
TEST_F(RedundantCopy, AnyPageBehindTheBootPagesServesAsSparePageForEveryPageOfThePartition) {
    const struct { std::uint16_t spare, page; } cases[] = {{8, 10}, {8191, 10}, {8191, 1020}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.spare) + " for " + std::to_string(test.page));
        disk.partitionList().descriptorAt(0)->sparePage = test.spare;
        const ByteVector old = copyOf(flash.page(test.page));
        ASSERT_OK(write(disk, test.page * 4, test.spare));
        EXPECT_EQ(copyOf(flash.page(test.spare)), old);
    }
}

TEST_F(RedundantCopy, WaitsForAPassOverTheSparePagesFlashSector) {
    ASSERT_OK(rig.wearOutAfter(4, 1));
    ASSERT_OK(write(disk, 1019 * 4, 7));
    while (rig.wear().refreshCursor.current < 1022) ASSERT_TRUE(disk.refreshStep());

    // Page 10 is in flash sector 1, so it is its copy in page 1020 that meets the pass over flash
    // sector 4. The pass shifts logical page 1021 into physical page 1020, so a copy placed by the
    // old rotation would end up as page 1021.
    ASSERT_OK(write(disk, 40, 1));
    ASSERT_OK(rig.reboot());
    EXPECT_EQ(contentOf(rig.disk(), 1020, 1020), oldPage);
    EXPECT_EQ(contentOf(rig.disk(), 1021, 1021), ByteVector(1056, 0xFF));
    EXPECT_TRUE(holds(rig.disk(), 1019 * 4, 7));
}

TEST_F(RedundantCopy, RepairsAPageThatAPowerCutHasTorn) {
    // The first program, which saves page 10 to the spare page, goes through. The second, which
    // rewrites page 10, is torn.
    flash.cutPowerAfter(1, Cut::Torn);
    EXPECT_EQ(write(disk, 40, 1), Result::MediumError);
    ASSERT_OK(rig.reboot());
    EXPECT_EQ(*rig.disk().findDamagedPage(10, 10), 10);
    const RedundantWritePause pause(rig.disk());
    // Destination first: page 10 gets back what page 1020 has kept.
    ASSERT_OK(rig.disk().copyPage(10, 1020));
    EXPECT_EQ(copyOf(flash.page(10)), oldPage);
}

TEST_F(RedundantCopy, StandsInForAPageThatAFailedWriteHasTornUntilTheNextWriteRestoresIt) {
    flash.cutPowerAfter(1, Cut::Torn);
    EXPECT_EQ(write(disk, 40, 1), Result::MediumError);
    flash.restorePower();
    EXPECT_EQ(contentOf(disk, 10, 10), oldPage);
    // Sector 99 is in page 24, whose old content is about to replace the copy in page 1020. Page
    // 10 has to be restored before that, or its last good copy would be gone.
    ASSERT_OK(write(disk, 99, 1));
    EXPECT_EQ(copyOf(flash.page(10)), oldPage);
}

TEST_F(RedundantCopy, RestoresATornPageBeforeAPassMovesIt) {
    ASSERT_OK(rig.wearOutAfter(1, 0));
    flash.cutPowerAfter(1, Cut::Torn);
    EXPECT_EQ(write(disk, 40, 1), Result::MediumError);
    flash.restorePower();
    disk.checkWear();
    // Flash sector 1 starts at page 8, so ten steps take the pass beyond page 10.
    for (int step = 0; step < 10; ++step) ASSERT_TRUE(disk.refreshStep());
    // This write saves page 300 over the copy in the spare page, so page 10 can read as before
    // only if it was restored itself.
    ASSERT_OK(write(disk, 300 * 4, 1));
    EXPECT_EQ(contentOf(disk, 10, 10), oldPage);
}

class BehindThePartitions : public testing::Test {
protected:
    BehindThePartitions() { mountWithPartition(rig, 2047); }

    MemoryDisk rig{kAT45DB642, DiskVersion::V3};
    IKDOSDisk& disk = rig.disk();
    MemoryFlash& flash = rig.flash();
    // Fills 200 sectors and puts 10 bytes into one more, 201 sectors in all.
    const ByteVector data = randomBytes(200 * 256 + 10, 1);
};

TEST_F(BehindThePartitions, TheReservedAreaHolds256BytesInEachSector) {
    ASSERT_OK(disk.writeReservedArea(8193, data));
    EXPECT_TRUE(disk.redundantWrite());
    EXPECT_EQ(copyOf(flash.unit(8194).subspan(8)), copyOf(ConstBytes(data).subspan(256, 256)));
    EXPECT_EQ(copyOf(flash.unit(8194).first(6)), ByteVector(6, 0xFF));
    EXPECT_EQ(copyOf(flash.unit(8393).subspan(18)), ByteVector(246, 0xFF));

    ByteVector found(data.size());
    EXPECT_OK(disk.readReservedArea(8193, found));
    EXPECT_EQ(found, data);
    // Without this the read could be served from the cache and miss the byte that is changed in
    // the flash.
    disk.dropCachedSectors();
    flash.unit(8193)[9] ^= 1;
    EXPECT_EQ(disk.readReservedArea(8193, found), Result::CheckFailed);
    EXPECT_EQ(disk.readReservedArea(32767, found), Result::OutOfRange);

    // Sector 8191 still belongs to the partition, and a start at 32768 - 200 leaves 200 sectors
    // for data that needs 201. Writing there aborts, whereas the read above returns an error.
    EXPECT_DEATH(static_cast<void>(disk.writeReservedArea(8191, data)), "false");
    EXPECT_DEATH(static_cast<void>(disk.writeReservedArea(32768 - 200, data)), "false");
}

// Sectors 32567 to 32767 are the device's last ones. Partitions that end a page before or behind
// sector 8192 leave no reserved area.
TEST_F(BehindThePartitions, TheReservedAreaLiesBetweenTheEndOfThePartitionsAndOfTheDevice) {
    ASSERT_OK(disk.writeReservedArea(32768 - 201, data));
    EXPECT_EQ(copyOf(flash.unit(32767).subspan(8, 10)), copyOf(ConstBytes(data).last(10)));

    for (const std::uint16_t lastPage : {2046, 2048}) {
        // The partitions then end at sector 8188 or 8196. Sector 8196 is behind them both times,
        // so it is their end, not the target, that rules the write out.
        ASSERT_OK(rig.setPartitions({MemoryDisk::partition(kFileSystemV3, 'B', 8, lastPage)}));
        EXPECT_DEATH(static_cast<void>(disk.writeReservedArea(8196, ConstBytes(data).first(256))),
                     "false")
            << lastPage;
    }
}

TEST_F(BehindThePartitions, AFailedWriteOfTheReservedAreaIsReportedAndMadeUpFor) {
    failPrograms(flash, Result::Busy);
    EXPECT_EQ(disk.writeReservedArea(8192, ConstBytes(data).first(256)), Result::Busy);
    flash.stopFailing();
    // The refused sector has stayed in the cache as a change, and this flush writes it without a
    // second call.
    ASSERT_OK(disk.flushSectors());
    EXPECT_EQ(copyOf(flash.unit(8192).subspan(8)), copyOf(ConstBytes(data).first(256)));
}

// The partitions end at the reserved area's first sector, but the last-listed one is not the last
// on the disk.
class OutOfOrderPartitions : public testing::TestWithParam<DiskKind> {
protected:
    static constexpr SectorNumber kInB = 4500 * 4;

    OutOfOrderPartitions() {
        EXPECT_OK(rig.mount());
        EXPECT_OK(rig.setPartitions({MemoryDisk::partition(kFileSystemV3, 'B', 4000, 5000),
                                     MemoryDisk::partition(kFileSystemV3, 'C', 8, 2047)}));
        // C is listed last and ends at (2047 + 1) * 4 = 8192, so partitionsEnd() gives that value
        // although B lies behind it.
        EXPECT_EQ(disk.partitionsEnd(), IKDOSDisk::kFirstReservedSector);
        for (std::size_t index = 0; index < 2; ++index) {
            CKPartitionDescriptor* descriptor = disk.partitionList().descriptorAt(index);
            descriptor->sparePage = descriptor->lastPage;
        }
    }

    MemoryDisk rig{GetParam().geometry, GetParam().version};
    IKDOSDisk& disk = rig.disk();
    MemoryFlash& flash = rig.flash();
};
constexpr DiskKind kLargePages[] = {{DiskVersion::V1, kAT45DB642}, {DiskVersion::V3, kAT45DB642}};
INSTANTIATE_TEST_SUITE_P(Disks, OutOfOrderPartitions, testing::ValuesIn(kLargePages), kByName);

TEST_P(OutOfOrderPartitions, AreNotTakenForTheReservedArea) {
    const ByteVector data = randomBytes(2 * 256, 1);
    EXPECT_DEATH(static_cast<void>(disk.writeReservedArea(kInB, data)), "false");
    // Two sectors from here would run into B at 16000. One sector earlier they just fit, and 5001
    // * 4 is the first sector behind B.
    EXPECT_DEATH(static_cast<void>(disk.writeReservedArea(4000 * 4 - 1, data)), "false");
    ASSERT_OK(disk.writeReservedArea(4000 * 4 - 2, data));
    EXPECT_EQ(copyOf(flash.unit(4000 * 4 - 1).subspan(8)), copyOf(ConstBytes(data).subspan(256)));
    EXPECT_DEATH(static_cast<void>(disk.writeReservedArea(5001 * 4 - 1, data)), "false");
    ASSERT_OK(disk.writeReservedArea(5001 * 4, data));
    EXPECT_EQ(copyOf(flash.unit(5001 * 4).subspan(8)), copyOf(ConstBytes(data).first(256)));
}

class OutOfOrderPartitionsV3 : public OutOfOrderPartitions {};
INSTANTIATE_TEST_SUITE_P(Disks, OutOfOrderPartitionsV3, testing::Values(kLargePages[1]), kByName);

TEST_P(OutOfOrderPartitionsV3, KeepTheSparePageCopyOfTheirSectors) {
    ASSERT_OK(write(disk, kInB, 1));
    const ByteVector oldPage = copyOf(flash.page(4500));
    ASSERT_OK(put(disk, kInB + 1, 2));
    // The sector lies behind partitionsEnd() but inside B, so the flush must still save the old
    // page to B's spare page 5000, as it does for sectors in front of that end.
    ASSERT_OK(disk.flushSectors());
    EXPECT_EQ(copyOf(flash.page(5000)), oldPage);
    EXPECT_TRUE(disk.redundantWrite());
}

TEST_F(BehindThePartitions, FlatPagesGoToTheDisksOwnDevice) {
    FlatPageBuffer page;
    std::copy_n(data.begin(), page.size(), page.begin());
    ASSERT_OK(disk.writeFlatPage(5000, page));
    ASSERT_OK(disk.writeFlatPageVerified(5001, page));
    EXPECT_EQ(copyOf(flash.page(5000)), copyOf(page));

    FlatPageBuffer found;
    EXPECT_OK(disk.readFlatPageRetry(5001, found));
    EXPECT_EQ(found, page);
    flash.page(5000)[300] ^= 1;
    EXPECT_EQ(disk.readFlatPage(5000, found), Result::CheckFailed);
    EXPECT_EQ(disk.lastError(), Result::CheckFailed);
    // readPagePart() hands out the altered byte that readFlatPage() refuses, so it reads without
    // that check.
    EXPECT_OK(disk.readPagePart(5000, 300, Bytes(found).first(1)));
    EXPECT_EQ(found[0], page[300] ^ 1);
}

}  // namespace
}  // namespace disk_testing

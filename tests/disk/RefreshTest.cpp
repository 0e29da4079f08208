/*
 * Exercises the refresh passes that renew a worn flash sector, on disks whose flash is held in
 * memory. The tests bring a flash sector close to its write limit with wearOutAfter(), set off a
 * pass with a write and drive it with refreshStep() or finishRefreshes(). Then they check write
 * counts, rotations and sector contents, often after a reboot that has to pick up an interrupted
 * pass from the boot record. The parameterised tests run over the disk kinds, while RefreshV3
 * keeps to one large-page version-3 disk and also reads and patches the record's bytes.
 */
#include <random>
#include <set>

#include "DiskTesting.h"

namespace disk_testing {
namespace {

class Refresh : public testing::TestWithParam<DiskKind> {};
INSTANTIATE_TEST_SUITE_P(Disks, Refresh, testing::ValuesIn(kEveryKind), kByName);

// With more sectors than buffers, passes start inside evictions, flushes and boot-record stores.
TEST_P(Refresh, DataSurvivesPassesAndRemounts) {
    constexpr std::uint16_t kSparePage = 700;
    MemoryDisk rig(GetParam().geometry, GetParam().version);
    mountWithPartition(rig, kSparePage);
    const unsigned perPage = rig.disk().sectorsPerPage();
    std::mt19937 random(1);
    std::map<SectorNumber, std::uint32_t> seeds;

    for (int round = 0; round < 6; ++round) {
        for (std::uint8_t worn = 1; worn <= 3; ++worn) {
            // The second argument is the number of writes left before a pass is due, so flash
            // sectors 1 to 3 fall due at different points.
            ASSERT_OK(rig.wearOutAfter(worn, 1 + random() % 60));
        }
        for (int change = 0; change < 500; ++change) {
            // Picks from pages 8 to 699, which leaves out the boot pages and the spare page.
            const SectorNumber sector = 8 * perPage + random() % ((kSparePage - 8) * perPage);
            ASSERT_OK(put(rig.disk(), sector, seeds[sector] = random()));
            if (random() % 100 == 0) {
                ASSERT_OK(rig.disk().storePartitionTable());
            }
            if (random() % 10 == 0) rig.disk().refreshStep();
        }
        ASSERT_OK(rig.unmount());
        ASSERT_OK(rig.disk().lastError());
        ASSERT_OK(rig.reboot());
        nameSparePage(rig.disk());
        for (const auto& [sector, seed] : seeds) {
            ASSERT_TRUE(holds(rig.disk(), sector, seed)) << "round " << round << ", " << sector;
        }
        // At most 60 writes short of the limit of 9500, the count stood at 9440 or more, so a
        // value below 500 shows that a pass has reset it.
        EXPECT_LT(rig.wear().writeCounts.of(2), 500) << "flash sector 2 was not refreshed";
    }
    // A pass lowers the rotation by one, modulo the 256 pages of flash sector 2, so six rounds
    // lead from 0 over 255 down to 250. The other disks refresh in place and stay at 0.
    const bool rotates = GetParam().version == DiskVersion::V3 && perPage > 1;
    EXPECT_EQ(rig.disk().rotationOf(256 * perPage), rotates ? 256 - 6 : 0);
}

TEST_P(Refresh, StartsWithThe9500thWriteAndTakesOneStepForEachPage) {
    MemoryDisk rig(GetParam().geometry, GetParam().version);
    mountWithPartition(rig);
    IKDOSDisk& disk = rig.disk();
    const SectorNumber sector = 256 * disk.sectorsPerPage();
    for (int count = 1; count <= 9499; ++count) ASSERT_OK(write(disk, sector, 1));
    EXPECT_FALSE(disk.refreshStep());

    ASSERT_OK(write(disk, sector, 2));
    std::set<unsigned> programmed;
    // The callback fails nothing and just records the programmed pages. Pages below 8 are left out
    // because boot records are stored there.
    rig.flash().failWhen([&](const Transfer& transfer) {
        if (transfer.programs() && transfer.page >= 8) programmed.insert(transfer.page);
        return false;
    });
    EXPECT_EQ(finishRefreshes(disk), 256);
    ASSERT_EQ(programmed.size(), 256);
    EXPECT_EQ(*programmed.begin(), 256);
    EXPECT_EQ(*programmed.rbegin(), 511);
    EXPECT_EQ(rig.wear().writeCounts.of(2), 0);
    EXPECT_TRUE(holds(disk, sector, 2));
}

TEST_P(Refresh, AWriteIntoTheFlashSectorFinishesEveryPendingRefreshFirst) {
    MemoryDisk rig(GetParam().geometry, GetParam().version);
    mountWithPartition(rig);
    ASSERT_OK(rig.wearOutAfter(4, 0));
    ASSERT_OK(rig.wearOutAfter(2, 0));
    EXPECT_TRUE(rig.disk().checkWear());
    ASSERT_TRUE(rig.disk().refreshStep());
    EXPECT_EQ(rig.wear().refreshCursor.flashSector, 2);

    // Page 8 is in flash sector 1, so this write leaves the passes pending. The next goes to page
    // 300 in flash sector 2 and has to wait for both passes. It is then the first write after the
    // reset, hence the count of 1.
    ASSERT_OK(write(rig.disk(), 8 * rig.disk().sectorsPerPage(), 1));
    EXPECT_TRUE(rig.wear().hasPending());
    ASSERT_OK(write(rig.disk(), 300 * rig.disk().sectorsPerPage(), 1));
    EXPECT_FALSE(rig.disk().refreshStep());
    EXPECT_EQ(rig.wear().writeCounts.of(2), 1);
    EXPECT_EQ(rig.wear().writeCounts.of(4), 0);
}

TEST_P(Refresh, CheckWearPassesOverTheLastFlashSectorAndThoseThatTheMemoryLacks) {
    MemoryDisk rig(GetParam().geometry, GetParam().version);
    mountWithPartition(rig);
    // Flash sector 0 has 8 pages, 1 has 248 and later ones have 256, so 8192 pages end with flash
    // sector 32. A memory of 4096 pages ends with 16 and has no 17.
    ASSERT_OK(rig.wearOutAfter(rig.disk().pageSize() == 1056 ? 32 : 17, 0));
    rig.disk().checkWear();
    EXPECT_FALSE(rig.wear().hasPending());
}

TEST_P(Refresh, AStepThatFailsEndsTheLoopAndChangesNoRotation) {
    MemoryDisk rig(GetParam().geometry, GetParam().version);
    mountWithPartition(rig);
    IKDOSDisk& disk = rig.disk();
    const SectorNumber sector = 256 * disk.sectorsPerPage();
    ASSERT_OK(rig.wearOutAfter(2, 1));
    ASSERT_OK(write(disk, sector, 1));
    rig.flash().failWhen([](const Transfer& t) { return t.programs() && t.page == 300; },
                         Result::Busy);

    // The pass runs up to page 300 and stops there. The write after it must finish the same pass
    // first, so it fails likewise and its value 2 does not land.
    dos().setWearManagement(true, true);
    EXPECT_EQ(disk.lastError(), Result::Busy);
    EXPECT_EQ(write(disk, sector, 2), Result::Busy);
    EXPECT_EQ(disk.rotationOf(sector), 0);

    rig.flash().stopFailing();
    finishRefreshes(disk);
    EXPECT_EQ(rig.wear().writeCounts.of(2), 0);
    EXPECT_TRUE(holds(disk, sector, 1));
}

// The store starts a refresh, which on a version-3 disk stores records of its own.
TEST_P(Refresh, AWornBootSectorIsRefreshedInPlaceAndKeepsTheNewTable) {
    MemoryDisk rig(GetParam().geometry, GetParam().version);
    mountWithPartition(rig);
    // Offset 2 holds the record's sequence, which stands for the wear of flash sector 0: the next
    // store is number 9500 and makes its eight pages due.
    storeBig16(rig.flash().unit(rig.disk().bootSlot()), 2, 9499);
    ASSERT_OK(rig.reboot());

    CKPartitionList list;
    ASSERT_TRUE(list.add(MemoryDisk::partition(kFileSystemV3, 'N', 8, 99)));
    ASSERT_OK(rig.disk().storeBootRecord(list));
    EXPECT_EQ(finishRefreshes(rig.disk()), 8);
    EXPECT_FALSE(rig.disk().refreshStep());
    ASSERT_OK(rig.reboot());
    EXPECT_NE(rig.disk().findPartitionById('N'), nullptr);
}

class RefreshV3 : public testing::Test {
protected:
    static constexpr SectorNumber kInFlashSector3 = 512 * 4;

    RefreshV3() { mountWithPartition(rig); }

    MemoryDisk rig{kAT45DB642, DiskVersion::V3};
};

TEST_F(RefreshV3, SectorsLieWhereTheRotationSays) {
    // The record keeps little-endian rotations from offset 136 on, that of flash sector n at 136 +
    // 2 * (n - 1). Offset 200 names the flash sector whose pass is under way, or 255 for none.
    patchBootRecordV3(rig, 136 + 2 * 2, 3);
    ASSERT_OK(rig.reboot());
    nameSparePage(rig.disk());
    ASSERT_OK(rig.wearOutAfter(3, 2));
    ASSERT_OK(write(rig.disk(), 512 * 4, 1));
    ASSERT_OK(write(rig.disk(), 767 * 4 + 3, 2));
    const auto lies = [&](unsigned unit, std::uint32_t seed) {
        return std::ranges::equal(rig.flash().unit(unit), sectorImage(rig.disk(), seed));
    };
    // With rotation 3, page 512 lies at 515, and page 767 wraps round to 512 + (255 + 3) % 256 =
    // 514. The pass is already announced but has moved nothing yet.
    EXPECT_TRUE(lies(515 * 4, 1) && lies(514 * 4 + 3, 2));
    EXPECT_EQ(loadLittle16(rig.flash().unit(rig.disk().bootSlot()), 200), 3);

    finishRefreshes(rig.disk());
    EXPECT_TRUE(lies(514 * 4, 1) && lies(513 * 4 + 3, 2));
    EXPECT_EQ(loadLittle16(rig.flash().unit(rig.disk().bootSlot()), 136 + 2 * 2), 2);
    EXPECT_EQ(loadLittle16(rig.flash().unit(rig.disk().bootSlot()), 200), 255);
    EXPECT_EQ(rig.disk().getSector(512 * 4)->buffer().rotation, 0);
    EXPECT_EQ(rig.disk().getSector(512 * 4)->buffer().rotation, 2) << "noted when it went back";
}

// After a pass over flash sector 2, device page 299 holds the sectors of page 300.
TEST_F(RefreshV3, AFlatPageReplacesTheSectorsThatTheRotationHasPutInItsPlace) {
    IKDOSDisk& disk = rig.disk();
    ASSERT_OK(rig.wearOutAfter(2, 1));
    ASSERT_OK(write(disk, 300 * 4, 1));
    finishRefreshes(disk);
    ASSERT_EQ(disk.rotationOf(300 * 4), 255);
    ASSERT_OK(write(disk, 299 * 4, 2));
    ASSERT_TRUE(holds(disk, 300 * 4, 1) && holds(disk, 299 * 4, 2));

    FlatPageBuffer page;
    std::ranges::copy(randomBytes(page.size(), 3), page.begin());
    // A FLAT page goes to the device page of that number, without rotation. It thus replaces
    // logical page 300, cached sectors included, while logical page 299 lies in device page 298
    // and survives.
    ASSERT_OK(disk.writeFlatPage(299, page));
    EXPECT_EQ(copyOf(rig.flash().page(299)), copyOf(page));
    EXPECT_FALSE(holds(disk, 300 * 4, 1));
    EXPECT_TRUE(holds(disk, 299 * 4, 2));
}

TEST_F(RefreshV3, CountsStopAtTheLimitWhileWearManagementIsOff) {
    ASSERT_OK(rig.wearOutAfter(3, 2));
    dos().setWearManagement(false, true);
    for (int count = 0; count < 5; ++count) ASSERT_OK(write(rig.disk(), kInFlashSector3, 1));
    // Two writes short of 9500 the count starts at 9498, and it stops at 9499 instead of reaching
    // 9503. The first write with wear management on therefore makes the pass due.
    EXPECT_EQ(rig.wear().writeCounts.of(3), 9499);

    dos().setWearManagement(true, true);
    EXPECT_EQ(rig.disk().rotationOf(kInFlashSector3), 0);
    ASSERT_OK(write(rig.disk(), kInFlashSector3, 1));
    dos().setWearManagement(true, false);
    EXPECT_EQ(rig.disk().rotationOf(kInFlashSector3), 255);
}

TEST_F(RefreshV3, APassThatStartsInsideAStoreDoesNotUndoTheNewTable) {
    ASSERT_OK(rig.wearOutAfter(3, 2));
    // With two writes left, writing these waiting changes out is what brings the pass on.
    for (unsigned index = 0; index < 5; ++index) {
        ASSERT_OK(put(rig.disk(), kInFlashSector3 + index, index));
    }
    ASSERT_OK(rig.setPartitions({MemoryDisk::partition(kFileSystemV3, 'N', 8, 999)}));
    ASSERT_OK(rig.reboot());
    EXPECT_NE(rig.disk().findPartitionById('N'), nullptr);
    EXPECT_EQ(rig.disk().rotationOf(kInFlashSector3), 255);
    for (unsigned index = 0; index < 5; ++index) {
        EXPECT_TRUE(holds(rig.disk(), kInFlashSector3 + index, index));
    }
}

// The power goes a few steps into the pass, and the cache with it.
TEST_F(RefreshV3, APassStartsOnlyOnceEveryChangeInTheCacheIsOnTheFlash) {
    ASSERT_OK(rig.wearOutAfter(3, 1));
    // Pages 10 and 300 lie outside the flash sector that is about to move, pages 512 and 513
    // inside it.
    const SectorNumber changed[] = {40, 300 * 4 + 1, kInFlashSector3 + 1, kInFlashSector3 + 6};
    for (const SectorNumber sector : changed) ASSERT_OK(put(rig.disk(), sector, sector));
    ASSERT_OK(write(rig.disk(), kInFlashSector3, 1));
    for (int step = 0; step < 3; ++step) ASSERT_TRUE(rig.disk().refreshStep());

    ASSERT_OK(rig.reboot());
    EXPECT_EQ(rig.disk().rotationOf(kInFlashSector3), 255);
    for (const SectorNumber sector : changed) EXPECT_TRUE(holds(rig.disk(), sector, sector));
}

TEST_F(RefreshV3, NoPageMovesUntilTheBootRecordNamesThePass) {
    ASSERT_OK(rig.wearOutAfter(3, 1));
    // The eight boot slots fill pages 0 and 1, so no record can announce the pass. The write
    // reports that error although its own data has landed, as the last check shows.
    rig.flash().failWhen([](const Transfer& t) { return t.programs() && t.page < 2; });
    EXPECT_EQ(write(rig.disk(), kInFlashSector3, 1), Result::MediumError);
    EXPECT_FALSE(rig.disk().refreshStep());

    rig.flash().stopFailing();
    for (int step = 0; step < 5; ++step) ASSERT_TRUE(rig.disk().refreshStep());
    ASSERT_OK(rig.reboot());
    EXPECT_TRUE(holds(rig.disk(), kInFlashSector3, 1));
}

TEST(RefreshOfTwoDisks, NeedsNoBufferAndKeepsTheOtherDisksSectors) {
    MemoryDisk a(kAT45DB161, DiskVersion::V3, 'A', 2);
    MemoryDisk b(kAT45DB161, DiskVersion::V3, 'C', 1);
    for (MemoryDisk* rig : {&a, &b}) {
        mountWithPartition(*rig);
        ASSERT_OK(rig->wearOutAfter(1, 1));
    }
    {
        // Both leases stay out while the passes run, from a pool of three buffers that the two
        // disks share.
        const auto onLoan = a.disk().getSector(99);
        ASSERT_OK(put(a.disk(), 100, 1));
        ASSERT_OK(put(b.disk(), 100, 2));
        ASSERT_OK(put(a.disk(), 101, 3));
        const auto alsoOnLoan = a.disk().getSector(98);
        dos().setWearManagement(true, false);
    }
    EXPECT_EQ(dos().sharedPageBuffers().count(), 3);
    // Flash sector 1 has 248 pages, so one pass takes its rotation from 0 to 247.
    EXPECT_EQ(a.disk().rotationOf(100), 247);
    EXPECT_EQ(b.disk().rotationOf(100), 247);
    EXPECT_TRUE(holds(a.disk(), 100, 1) && holds(b.disk(), 100, 2) && holds(a.disk(), 101, 3));
}

// Another writer of the format leaves no fingerprint. Flash sector 2 has data in its second half.
TEST_F(RefreshV3, APassWithoutAFingerprintIsResumedByComparingPages) {
    for (SectorNumber sector = 384 * 4; sector < 512 * 4; ++sector) {
        ASSERT_OK(write(rig.disk(), sector, sector));
    }
    ASSERT_OK(write(rig.disk(), 256 * 4, 1));
    const ByteVector expected = contentOf(rig.disk(), 256, 511);
    patchBootRecordV3(rig, 200, 2);
    const Snapshot announced(rig.flash(), 512);

    // The cuts crowd round the first and last programs of the pass. In between, 50 falls among the
    // erased pages and 200 among the written ones.
    const std::pair<std::size_t, Cut> cuts[] = {
        {0, Cut::Dropped},  {0, Cut::Torn},      {1, Cut::Dropped}, {1, Cut::Torn},
        {50, Cut::Dropped}, {200, Cut::Dropped}, {200, Cut::Torn},  {255, Cut::Dropped},
        {255, Cut::Torn},   {256, Cut::Dropped}, {256, Cut::Torn}};
    for (const auto& [programs, cut] : cuts) {
        SCOPED_TRACE(programs);
        announced.restore();
        rig.flash().cutPowerAfter(programs, cut, 100);
        // The loop has no bound of its own: it ends when the power cut makes movePage() fail, so
        // each cut has to fall within the pass.
        for (std::uint16_t page = 256; rig.flash().movePage(page, 256, 511, 2, false);) ++page;
        ASSERT_OK(rig.reboot());
        EXPECT_EQ(rig.disk().rotationOf(256 * 4), 255);
        EXPECT_TRUE(contentOf(rig.disk(), 256, 511) == expected);
    }
}

TEST_F(RefreshV3, WhatAnEarlierPassLeftInTheScratchPageIsNotTakenForAMovedPage) {
    ASSERT_OK(rig.wearOutAfter(3, 1));
    ASSERT_OK(write(rig.disk(), kInFlashSector3, 1));
    finishRefreshes(rig.disk());
    ASSERT_OK(write(rig.disk(), 256 * 4, 2));
    patchBootRecordV3(rig, 200, 2);
    ASSERT_OK(rig.reboot());
    EXPECT_TRUE(holds(rig.disk(), 256 * 4, 2));
}

// The pass is cut off behind its fingerprint. Another writer fills a page and announces its own.
TEST_F(RefreshV3, AStaleFingerprintDoesNotCostAPageWrittenSince) {
    ASSERT_OK(rig.wearOutAfter(2, 1));
    rig.flash().failWhen([](const Transfer& t) { return t.programs() && t.page < 2; });
    ASSERT_EQ(write(rig.disk(), 400 * 4, 1), Result::MediumError);
    rig.flash().stopFailing();

    // Writing straight into the memory bypasses the disk, so the fingerprint taken before no
    // longer fits the flash sector.
    std::ranges::copy(sectorImage(rig.disk(), 2), rig.flash().unit(300 * 4).begin());
    patchBootRecordV3(rig, 200, 2);
    ASSERT_OK(rig.reboot());
    EXPECT_TRUE(holds(rig.disk(), 300 * 4, 2));
    EXPECT_TRUE(holds(rig.disk(), 400 * 4, 1));
}

// Logical page 512 moves from physical page 512 to 767, the last of flash sector 3.
TEST_F(RefreshV3, AnUnmountFinishesThePassThatItsOwnFlushStarts) {
    ASSERT_OK(rig.wearOutAfter(3, 1));
    ASSERT_OK(put(rig.disk(), kInFlashSector3, 1));
    ASSERT_OK(rig.unmount());
    const ConstBytes record = rig.flash().unit(rig.disk().bootSlot());
    // The first 255 is the rotation, one below 0 modulo 256. The second says that no pass is under
    // way.
    EXPECT_EQ(loadLittle16(record, 136 + 2 * 2), 255);
    EXPECT_EQ(loadLittle16(record, 200), 255);
    EXPECT_TRUE(std::ranges::equal(rig.flash().unit(767 * 4), sectorImage(rig.disk(), 1)));
    // Logical page 513 has moved here, and it was never written.
    EXPECT_TRUE(std::ranges::equal(rig.flash().unit(512 * 4), ByteVector(kPageBytes, 0xFF)));
}

TEST_F(RefreshV3, WithoutAFingerprintTheRecordBeforeTellsThatAPassIsComplete) {
    ASSERT_OK(write(rig.disk(), 256 * 4, 1));
    patchBootRecordV3(rig, 136 + 2, 1);
    ASSERT_OK(rig.disk().storePartitionTable());
    patchBootRecordV3(rig, 200, 2);
    for (std::uint16_t page = 256; page <= 511; ++page) {
        ASSERT_TRUE(rig.flash().movePage(page, 256, 511, 2, false));
    }
    rig.flash().resetCounters();
    ASSERT_OK(rig.reboot());
    // The moves are all done but the record still names the pass. One program leaves no room for
    // moving the 256 pages again.
    EXPECT_EQ(rig.flash().counters().programs(), 1);
    EXPECT_TRUE(holds(rig.disk(), 256 * 4, 1));
}

}  // namespace
}  // namespace disk_testing

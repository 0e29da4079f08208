#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "DiskTesting.h"

namespace disk_testing {
namespace {

// Flash sector 1 is pages 8 to 15 and flash sector 2 pages 16 to 31, so that a pass is short.
// Flash sector 3 is pages 32 to 287.
class ShortSectorFlash : public MemoryFlash {
public:
    ShortSectorFlash() : MemoryFlash(kAT45DB642) {}

    std::uint16_t sectorPageCount(std::uint8_t sector) const override {
        if (sector == 1) return 8;
        return sector == 2 ? 16 : MemoryFlash::sectorPageCount(sector);
    }
};

// A write or a read that bypasses the cache, on a version-3 disk while a refresh pass over flash
// sector 2 is under way or while a page is in doubt after a write that failed. Whatever is under
// way is carried out first: afterwards every page holds what was last written to it, and a read
// delivers what the page holds then.
class WritePastTheCache : public testing::Test {
protected:
    static constexpr std::uint16_t kPassFirst = 16;
    static constexpr std::uint16_t kPassPages = 16;
    static constexpr std::uint16_t kWaitingFirst = 32;
    static constexpr std::uint16_t kWaitingPages = 256;
    // With 1056-byte pages the eight boot slots fill pages 0 and 1.
    static constexpr std::uint16_t kScratchPage = 2;
    static constexpr std::uint16_t kSparePage = 63;
    static constexpr std::uint16_t kFirstChecked = 8;
    static constexpr std::uint16_t kLastChecked = 47;
    static constexpr std::uint16_t kBootAreaPages = 8;

    // A flash sector that a pass moves, and its rotation once the pass is over: one complete pass
    // turns 0 into the number of pages less one.
    struct Pass {
        std::uint16_t first;
        std::uint16_t pages;
        std::uint16_t rotationAfter;
    };

    // What is under way, and the page that it would program next and the page that that content
    // comes from, which both have their own rows below.
    struct Situation {
        std::string what;
        std::function<void()> bringAbout;
        std::uint16_t target;
        std::uint16_t source;
        // In the order in which they run.
        std::vector<Pass> passes;
    };

    struct Write {
        const char* what;
        std::function<Result(const Situation&)> write;
        bool remounts = true;
    };

    WritePastTheCache() {
        mountWithPartition(rig, kSparePage);
        const RedundantWritePause pause(disk());
        for (std::uint16_t page = kFirstChecked; page <= kLastChecked; ++page) {
            for (unsigned index = 0; index < 4; ++index) {
                EXPECT_OK(change(page, index, page * 4 + index));
            }
        }
        start.emplace(
            Start{Snapshot(rig.flash(), kWaitingFirst + kWaitingPages), expected, stored});
    }

    IKDOSDisk& disk() { return rig.disk(); }

    // Sealed already, so that a write stores it as it is.
    static FlatPageBuffer flatPage() {
        FlatPageBuffer page;
        std::ranges::copy(randomBytes(kFlatPageBytes, 7), page.begin());
        flatSeal(page);
        return page;
    }

    // Writes one sector of a logical page past the cache.
    Result change(std::uint16_t page, unsigned index, std::uint32_t seed) {
        expectSector(page, index, seed);
        placeSector(stored, page, index, seed);
        return write(disk(), page * 4 + index, seed);
    }

    // Changes one sector of a logical page in the cache.
    void changeInCache(std::uint16_t page, unsigned index, std::uint32_t seed) {
        expectSector(page, index, seed);
        ASSERT_OK(put(disk(), page * 4 + index, seed));
    }

    void expectSector(std::uint16_t page, unsigned index, std::uint32_t seed) {
        placeSector(expected, page, index, seed);
    }

    void placeSector(std::map<std::uint16_t, ByteVector>& pages, std::uint16_t page, unsigned index,
                     std::uint32_t seed) {
        ByteVector& content = pages[page];
        content.resize(kAT45DB642.pageSize);
        std::ranges::copy(sectorImage(disk(), seed), content.begin() + index * kPageBytes);
    }

    // The device page and the logical page that lies in it once the pass is over.
    void expectDevicePage(const Situation& situation, std::uint16_t page, ConstBytes content) {
        onDevice[page] = copyOf(content);
        if (page < kFirstChecked || page > kLastChecked) return;
        expected[logicalPageIn(situation, page)] = copyOf(content);
    }

    static std::uint16_t logicalPageIn(const Situation& situation, std::uint16_t devicePage) {
        for (const Pass& pass : situation.passes) {
            if (devicePage < pass.first || devicePage >= pass.first + pass.pages) continue;
            return pass.first +
                   (devicePage - pass.first + pass.pages - pass.rotationAfter) % pass.pages;
        }
        return devicePage;
    }

    ByteVector delivered(std::uint16_t page) {
        ByteVector content;
        for (unsigned index = 0; index < 4; ++index) {
            const auto lease = disk().getSector(page * 4 + index);
            if (!lease) return {};
            content.insert(content.end(), lease->image().begin(), lease->image().end());
        }
        return content;
    }

    void expectEverythingThere(const char* stage) {
        SCOPED_TRACE(stage);
        for (const auto& [page, content] : expected) {
            EXPECT_TRUE(delivered(page) == content) << "logical page " << page;
        }
        for (const auto& [page, content] : onDevice) {
            EXPECT_TRUE(copyOf(rig.flash().page(page)) == content) << "device page " << page;
        }
    }

    Situation passAfter(int steps) {
        const std::uint16_t current = kPassFirst + steps;
        // The step at the first page programs the scratch page.
        const std::uint16_t target = steps == 0 ? kScratchPage : current - 1;
        return {"a pass after " + std::to_string(steps) + " steps",
                [this, steps, current] {
                    ASSERT_OK(rig.wearOutAfter(2, 1));
                    ASSERT_OK(change(24, 2, 1000));
                    for (int step = 0; step < steps; ++step) ASSERT_TRUE(disk().refreshStep());
                    ASSERT_EQ(rig.wear().refreshCursor.current, current);
                    // A change for the page that the pass brings to the target.
                    changeInCache(current, 1, 1001);
                },
                target,
                current,
                {{kPassFirst, kPassPages, kPassPages - 1}}};
    }

    // The pass goes on to flash sector 3 without a stop.
    Situation passWithAnotherWaiting() {
        Situation situation = passAfter(4);
        situation.what += " with flash sector 3 waiting";
        situation.bringAbout = [this, started = situation.bringAbout] {
            started();
            rig.wear().writeCounts.set(3, WearLedger::kWriteLimit + 1);
            ASSERT_TRUE(disk().checkWear());
        };
        // Behind the source lies a page whose content is known too.
        situation.target = kLastChecked - 2;
        situation.source = kLastChecked - 1;
        situation.passes.push_back({kWaitingFirst, kWaitingPages, kWaitingPages - 1});
        return situation;
    }

    // Three sectors of page 30 reach page 20; the program of the fourth is torn.
    Situation pageInDoubt() {
        return {"a page in doubt",
                [this] {
                    rig.flash().cutPowerAfter(7, Cut::Torn);
                    ASSERT_EQ(disk().copyPage(20, 30), Result::MediumError);
                    rig.flash().restorePower();
                    ByteVector& page = expected[20];
                    std::copy_n(expected[30].begin(), 3 * kPageBytes, page.begin());
                    ASSERT_TRUE(delivered(20) == page);
                    stored[20] = page;
                    changeInCache(21, 1, 1001);
                },
                20,
                21,
                {}};
    }

    std::vector<Situation> everySituation() {
        std::vector<Situation> situations;
        for (const int steps : {0, 1, 4, 15, 16}) situations.push_back(passAfter(steps));
        situations.push_back(passWithAnotherWaiting());
        situations.push_back(pageInDoubt());
        return situations;
    }

    // Each case starts from the filled pages, on a disk mounted anew.
    void bringAbout(const Situation& situation) {
        rig.powerOff();
        start->flash.restore();
        ASSERT_OK(rig.mount());
        nameSparePage(disk());
        expected = start->expected;
        stored = start->stored;
        onDevice.clear();
        situation.bringAbout();
    }

    struct Start {
        Snapshot flash;
        std::map<std::uint16_t, ByteVector> expected;
        std::map<std::uint16_t, ByteVector> stored;
    };

    MemoryDisk rig{std::make_unique<ShortSectorFlash>(), DiskVersion::V3};
    // What the disk delivers for each logical page, and what the flash holds for it, changes in
    // the cache left out.
    std::map<std::uint16_t, ByteVector> expected;
    std::map<std::uint16_t, ByteVector> stored;
    std::map<std::uint16_t, ByteVector> onDevice;
    std::optional<Start> start;
};

TEST_F(WritePastTheCache, LosesNothingToAPassUnderWayOrAPageInDoubt) {
    const ByteVector erased(kAT45DB642.pageSize, kErasedByte);
    const auto writeFlat = [&](std::uint16_t page, const Situation& situation) {
        FlatPageBuffer buffer = flatPage();
        expectDevicePage(situation, page, buffer);
        return disk().writeFlatPage(page, buffer);
    };
    const auto eraseBootArea = [&](const Situation& situation, std::uint16_t firstErased) {
        for (std::uint16_t page = firstErased; page < kBootAreaPages; ++page) {
            expectDevicePage(situation, page, erased);
        }
        return disk().eraseBootArea() ? Result::Ok : disk().lastError();
    };
    const Write writes[] = {
        {"a sector", [&](const Situation& s) { return change(s.source, 2, 2000); }},
        {"a copied page",
         [&](const Situation& s) {
             expected[s.source] = expected[40];
             return disk().copyPage(s.source, 40);
         }},
        {"a FLAT page over the target", [&](const Situation& s) { return writeFlat(s.target, s); }},
        {"a FLAT page over the source", [&](const Situation& s) { return writeFlat(s.source, s); }},
        {"a FLAT page over the scratch page",
         [&](const Situation& s) { return writeFlat(kScratchPage, s); }},
        {"a verified FLAT page over the target",
         [&](const Situation& s) {
             FlatPageBuffer buffer = flatPage();
             expectDevicePage(s, s.target, buffer);
             return disk().writeFlatPageVerified(s.target, buffer);
         }},
        // Without a boot record the disk forgets its rotations at the next mount.
        {"the boot area erased", [&](const Situation& s) { return eraseBootArea(s, 0); }, false},
        {"the boot area erased and a table stored",
         [&](const Situation& s) {
             RETURN_IF_FAILED(eraseBootArea(s, 2));
             return disk().storePartitionTable();
         }},
    };

    for (const Situation& situation : everySituation()) {
        for (const Write& test : writes) {
            SCOPED_TRACE(testing::Message() << test.what << " in " << situation.what);
            ASSERT_NO_FATAL_FAILURE(bringAbout(situation));

            ASSERT_OK(test.write(situation));
            finishRefreshes(disk());
            expectEverythingThere("once the work under way is over");
            changeInCache(25, 3, 3000);
            ASSERT_OK(disk().flushSectors());
            expectEverythingThere("after a flush");
            if (!test.remounts) continue;
            ASSERT_OK(rig.unmount());
            ASSERT_OK(rig.reboot());
            nameSparePage(disk());
            expectEverythingThere("after a remount");
        }
    }
}

// The pages hold sectors, not FLAT pages, so the FLAT reads answer CheckFailed, with the bytes.
TEST_F(WritePastTheCache, AReadDeliversThePageAsItIsOnceTheWorkUnderWayIsOver) {
    struct Read {
        const char* what;
        std::function<Result(std::uint16_t, ByteVector&)> read;
        Result answer;
        std::size_t offset = 0;
    };
    // Part of the second sector, from its page header on.
    constexpr std::size_t kPartOffset = kPageBytes + 4;
    constexpr std::size_t kPartBytes = 300;
    const Read reads[] = {
        {"a FLAT page",
         [&](std::uint16_t page, ByteVector& out) {
             out.resize(kFlatPageBytes);
             return disk().readFlatPage(page, FlatPageBytes(out.data(), kFlatPageBytes));
         },
         Result::CheckFailed},
        {"a FLAT page with retries",
         [&](std::uint16_t page, ByteVector& out) {
             out.resize(kFlatPageBytes);
             return disk().readFlatPageRetry(page, FlatPageBytes(out.data(), kFlatPageBytes));
         },
         Result::CheckFailed},
        {"part of a page",
         [&](std::uint16_t page, ByteVector& out) {
             out.resize(kPartBytes);
             return disk().readPagePart(page, kPartOffset, out);
         },
         Result::Ok, kPartOffset},
    };
    const std::pair<const char*, std::function<std::uint16_t(const Situation&)>> pages[] = {
        {"the target", [](const Situation& s) { return s.target; }},
        {"the source", [](const Situation& s) { return s.source; }},
        {"the scratch page", [](const Situation&) { return kScratchPage; }},
        {"a page moved first", [](const Situation&) { return kPassFirst; }},
    };

    for (const Situation& situation : everySituation()) {
        for (const auto& [which, pageOf] : pages) {
            for (const Read& test : reads) {
                SCOPED_TRACE(testing::Message()
                             << test.what << " read at " << which << " in " << situation.what);
                ASSERT_NO_FATAL_FAILURE(bringAbout(situation));
                const std::uint16_t page = pageOf(situation);
                const bool passUnderWay = !situation.passes.empty();
                ByteVector content;
                if (page == kScratchPage) {
                    content = passUnderWay ? stored[situation.passes.back().first]
                                           : copyOf(rig.flash().page(kScratchPage));
                } else {
                    content = stored[logicalPageIn(situation, page)];
                }

                ByteVector found;
                const std::size_t programsBefore = rig.flash().counters().programs();
                EXPECT_EQ(test.read(page, found), test.answer);
                // Without a pass under way, a read leaves the flash as it is.
                if (!passUnderWay) {
                    EXPECT_EQ(rig.flash().counters().programs(), programsBefore);
                }
                EXPECT_TRUE(std::ranges::equal(
                    found, ConstBytes(content).subspan(test.offset, found.size())));
                finishRefreshes(disk());
                expectEverythingThere("once the work under way is over");
            }
        }
    }
}

// A cut at any program of a write past the cache, with a pass under way or a page in doubt,
// leaves every sector as it was before the write, as the write left it, or as a change waiting in
// the cache had it. A page that a cut tears in a sector write is restored from the spare page, as
// the file system does at its mount; a torn FLAT page has no copy, and only that page is spared the
// check. A cut after the boot area is erased and before a table is stored leaves no table.
TEST_F(WritePastTheCache, ACutAnywhereInTheWriteLeavesEachPageBeforeOrAfter) {
    struct CutKind {
        const char* what;
        std::function<void(std::size_t)> plan;
    };
    const CutKind cuts[] = {
        {"dropped", [&](std::size_t at) { rig.flash().cutPowerAfter(at, Cut::Dropped); }},
        {"torn", [&](std::size_t at) { rig.flash().cutPowerAfter(at, Cut::Torn); }},
        {"with every header bit left set",
         [&](std::size_t at) { rig.flash().cutPowerInHeaderBitsAfter(at, 0xFFFF'FFFF'FFFFU); }},
        {"with the sequence bits left set",
         [&](std::size_t at) { rig.flash().cutPowerInHeaderBitsAfter(at, 0xFFFF'0000U); }},
    };
    const ByteVector erased(kAT45DB642.pageSize, kErasedByte);
    std::optional<std::uint16_t> flatAt;
    std::size_t erasingFrom = SIZE_MAX;
    const auto programs = [&] { return rig.flash().counters().programs(); };
    const Write writes[] = {
        {"a FLAT page",
         [&](const Situation& s) {
             FlatPageBuffer buffer = flatPage();
             expectDevicePage(s, s.target, buffer);
             flatAt = logicalPageIn(s, s.target);
             return disk().writeFlatPage(s.target, buffer);
         }},
        {"a verified FLAT page",
         [&](const Situation& s) {
             FlatPageBuffer buffer = flatPage();
             expectDevicePage(s, s.source, buffer);
             flatAt = logicalPageIn(s, s.source);
             return disk().writeFlatPageVerified(s.source, buffer);
         }},
        {"the boot area erased and a table stored",
         [&](const Situation& s) {
             for (std::uint16_t page = 2; page < kBootAreaPages; ++page) {
                 expectDevicePage(s, page, erased);
             }
             const std::size_t before = programs();
             if (!disk().eraseBootArea()) return disk().lastError();
             erasingFrom = programs() - before - kBootAreaPages;
             return disk().storePartitionTable();
         }},
        {"a copied page",
         [&](const Situation& s) {
             expected[s.source] = expected[40];
             return disk().copyPage(s.source, 40);
         }},
    };

    // The sectors of a logical page each match one of the states, a FLAT page the whole of one.
    // Bits that a cut leaves set in front of a sector's checksum pass it, and only the file
    // system can tell them: such a sector matches in the bytes that the checksum covers.
    constexpr std::size_t kHeaderBytes = 6;
    const auto sameBytes = [](ConstBytes found, ConstBytes state, bool headerTorn) {
        if (!headerTorn) return std::ranges::equal(found, state);
        for (std::size_t at = 0; at < found.size(); ++at) {
            const bool inHeader = at % kPageBytes < kHeaderBytes;
            if (inHeader ? (found[at] & state[at]) != state[at] : found[at] != state[at]) {
                return false;
            }
        }
        return true;
    };
    const auto matches =
        [&](std::uint16_t page, const ByteVector& found, bool headerTorn,
            const std::vector<const std::map<std::uint16_t, ByteVector>*>& states) {
            const bool whole = flatAt == page;
            for (std::size_t at = 0; at < found.size(); at += whole ? found.size() : kPageBytes) {
                const std::size_t length = whole ? found.size() : kPageBytes;
                const bool any = std::ranges::any_of(states, [&](const auto* state) {
                    const auto content = state->find(page);
                    return content != state->end() &&
                           sameBytes(ConstBytes(found).subspan(at, length),
                                     ConstBytes(content->second).subspan(at, length), headerTorn);
                });
                if (!any) return false;
            }
            return !found.empty();
        };

    std::size_t cutsMade = 0;
    std::size_t failures = 0;
    for (const Situation& situation : everySituation()) {
        for (const Write& test : writes) {
            SCOPED_TRACE(testing::Message() << test.what << " in " << situation.what);
            ASSERT_NO_FATAL_FAILURE(bringAbout(situation));
            const std::size_t before = programs();
            ASSERT_OK(test.write(situation));
            const std::size_t total = programs() - before;

            for (const CutKind& cut : cuts) {
                for (std::size_t at = 0; at < total; ++at) {
                    SCOPED_TRACE(testing::Message() << "cut " << cut.what << " at program " << at);
                    flatAt.reset();
                    ASSERT_NO_FATAL_FAILURE(bringAbout(situation));
                    const auto storedBefore = stored;
                    const auto expectedBefore = expected;
                    cut.plan(at);
                    static_cast<void>(test.write(situation));
                    ASSERT_TRUE(rig.flash().lostPower());
                    ++cutsMade;
                    rig.powerOff();
                    ASSERT_OK(rig.mount());
                    if (disk().partitionList().count() == 0) {
                        EXPECT_GE(at, erasingFrom);
                        continue;
                    }
                    nameSparePage(disk());
                    finishRefreshes(disk());
                    const bool headerTorn = &cut >= &cuts[2];
                    const bool flatTorn = flatAt && at == total - 1 && &cut != &cuts[0];
                    const auto damaged =
                        disk().findDamagedPage(kFirstChecked, kSparePage - 1, kSparePage);
                    ASSERT_TRUE(static_cast<bool>(damaged));
                    if (*damaged != IKDOSDisk::kNoDamagedPage &&
                        !(flatTorn && *damaged == *flatAt)) {
                        const RedundantWritePause pause(disk());
                        ASSERT_OK(disk().copyPage(*damaged, kSparePage));
                    }
                    for (const auto& [page, content] : expected) {
                        if (flatTorn && page == *flatAt) continue;
                        const bool held = matches(page, delivered(page), headerTorn,
                                                  {&storedBefore, &expectedBefore, &expected});
                        if (!held && ++failures <= 10) ADD_FAILURE() << "logical page " << page;
                    }
                }
            }
        }
    }
    RecordProperty("cuts", static_cast<int>(cutsMade));
}

// Flash sector 2 falls due with the write of the change that waits for page 20.
TEST_F(WritePastTheCache, AFlatPageGoesBehindThePassThatItsOwnWriteBackStarts) {
    ASSERT_OK(rig.wearOutAfter(2, 1));
    changeInCache(20, 1, 1000);
    const Situation pass{"", {}, 20, 20, {{kPassFirst, kPassPages, kPassPages - 1}}};
    FlatPageBuffer buffer = flatPage();
    expectDevicePage(pass, 20, buffer);
    ASSERT_OK(disk().writeFlatPage(20, buffer));
    finishRefreshes(disk());
    expectEverythingThere("once the pass is over");
    ASSERT_OK(rig.unmount());
    ASSERT_OK(rig.reboot());
    nameSparePage(disk());
    expectEverythingThere("after a remount");
}

// On a version-1 disk a pass over flash sector 0 does not move pages, but it erases the boot pages
// other than the one of the record in force, so a FLAT page written there has to wait for its end.
TEST(WritePastTheCacheV1, AFlatPageInABootPageOutlastsARefreshOfFlashSector0) {
    const std::pair<const char*, std::function<Result(IKDOSDisk&, std::uint16_t, FlatPageBytes)>>
        writes[] = {
            {"a FLAT page", [](IKDOSDisk& disk, std::uint16_t page,
                               FlatPageBytes buffer) { return disk.writeFlatPage(page, buffer); }},
            {"a verified FLAT page",
             [](IKDOSDisk& disk, std::uint16_t page, FlatPageBytes buffer) {
                 return disk.writeFlatPageVerified(page, buffer);
             }},
        };
    for (const auto& [what, writeFlat] : writes) {
        SCOPED_TRACE(what);
        MemoryDisk rig(kAT45DB642, DiskVersion::V1);
        mountWithPartition(rig, 100);
        storeBig16(rig.flash().unit(rig.disk().bootSlot()), 2, WearLedger::kWriteLimit + 1);
        rig.powerOff();
        ASSERT_OK(rig.mount());
        // A worn store starts the pass over flash sector 0 at its first page.
        ASSERT_OK(rig.disk().storePartitionTable());
        ASSERT_EQ(rig.wear().refreshCursor.flashSector, kBootFlashSector);
        const std::uint16_t otherBootPage = 1 - rig.disk().bootSlot() / rig.disk().sectorsPerPage();

        FlatPageBuffer buffer;
        std::ranges::copy(randomBytes(kFlatPageBytes, 7), buffer.begin());
        flatSeal(buffer);
        ASSERT_OK(writeFlat(rig.disk(), otherBootPage, buffer));
        finishRefreshes(rig.disk());
        EXPECT_TRUE(copyOf(rig.flash().page(otherBootPage)) == copyOf(buffer));
    }
}

// A cut at any program of a write past the cache during a version-1 refresh of flash sector 0
// leaves the table in force and every sector before or after; a FLAT page in a boot page reads
// as it was or as written. Only a cut after the boot area is erased may leave no table.
TEST(WritePastTheCacheV1, ACutAnywhereDuringARefreshOfFlashSector0LosesNothingWritten) {
    constexpr std::uint16_t kFirst = 8;
    constexpr std::uint16_t kPages = 4;
    struct Case {
        const char* what;
        bool flat;
        std::function<Result(IKDOSDisk&, std::uint16_t bootPage, std::size_t& erasingFrom)> write;
    };
    const auto flatPage = [] {
        FlatPageBuffer buffer;
        std::ranges::copy(randomBytes(kFlatPageBytes, 7), buffer.begin());
        flatSeal(buffer);
        return buffer;
    };
    const Case cases[] = {
        {"a FLAT page", true,
         [&](IKDOSDisk& disk, std::uint16_t page, std::size_t&) {
             FlatPageBuffer buffer = flatPage();
             return disk.writeFlatPage(page, buffer);
         }},
        {"a verified FLAT page", true,
         [&](IKDOSDisk& disk, std::uint16_t page, std::size_t&) {
             FlatPageBuffer buffer = flatPage();
             return disk.writeFlatPageVerified(page, buffer);
         }},
        {"the boot area erased and a table stored", false,
         [](IKDOSDisk& disk, std::uint16_t, std::size_t& erasingFrom) {
             erasingFrom = 0;
             if (!disk.eraseBootArea()) return disk.lastError();
             return disk.storePartitionTable();
         }},
        {"a copied page", false,
         [](IKDOSDisk& disk, std::uint16_t, std::size_t&) { return disk.copyPage(kFirst, 10); }},
    };
    const Cut kinds[] = {Cut::Dropped, Cut::Torn, Cut::HeaderTorn};
    std::size_t cutsMade = 0;
    for (const AT45Geometry& geometry : {kAT45DB041, kAT45DB161, kAT45DB642}) {
        for (const Case& test : cases) {
            if (test.flat && geometry.pageSize != kFlatPageBytes) continue;
            for (const int steps : {0, 1, 3}) {
                SCOPED_TRACE(testing::Message() << test.what << " on pages of " << geometry.pageSize
                                                << " after " << steps << " steps");
                MemoryDisk rig(geometry, DiskVersion::V1);
                mountWithPartition(rig, 100);
                IKDOSDisk& disk = rig.disk();
                const std::uint16_t perPage = disk.sectorsPerPage();
                for (SectorNumber sector = kFirst * perPage; sector < (kFirst + kPages) * perPage;
                     ++sector) {
                    ASSERT_OK(write(disk, sector, sector));
                }
                storeBig16(rig.flash().unit(disk.bootSlot()), 2, WearLedger::kWriteLimit + 1);
                std::uint16_t bootPage = 0;
                rig.powerOff();
                const Snapshot worn(rig.flash(), kFirst + kPages);
                const auto bringAbout = [&] {
                    rig.powerOff();
                    worn.restore();
                    ASSERT_OK(rig.mount());
                    // A worn store starts the pass over flash sector 0 at its first page.
                    ASSERT_OK(rig.disk().storePartitionTable());
                    ASSERT_EQ(rig.wear().refreshCursor.flashSector, kBootFlashSector);
                    // The boot page other than the one of the record in force.
                    bootPage = (rig.disk().bootSlot() / perPage + 1) % 2;
                    for (int step = 0; step < steps; ++step) ASSERT_TRUE(rig.disk().refreshStep());
                };
                // The pass leaves the boot page as the write finds it.
                ASSERT_NO_FATAL_FAILURE(bringAbout());
                const ByteVector flatBefore = copyOf(rig.flash().page(bootPage));
                finishRefreshes(rig.disk());
                const ByteVector flatSettled = copyOf(rig.flash().page(bootPage));
                ASSERT_NO_FATAL_FAILURE(bringAbout());
                std::size_t erasingFrom = SIZE_MAX;
                std::size_t before = rig.flash().counters().programs();
                ASSERT_OK(test.write(rig.disk(), bootPage, erasingFrom));
                const ByteVector flatAfter = copyOf(rig.flash().page(bootPage));
                const std::size_t total = rig.flash().counters().programs() - before;

                for (const Cut kind : kinds) {
                    for (std::size_t at = 0; at < total; ++at) {
                        SCOPED_TRACE(testing::Message()
                                     << "cut " << static_cast<int>(kind) << " at program " << at);
                        ASSERT_NO_FATAL_FAILURE(bringAbout());
                        before = rig.flash().counters().programs();
                        std::size_t erasing = SIZE_MAX;
                        if (kind == Cut::HeaderTorn) {
                            rig.flash().cutPowerInHeaderBitsAfter(at, 0xFFFF'FFFF'FFFFU);
                        } else {
                            rig.flash().cutPowerAfter(at, kind);
                        }
                        // The erase's programs are the last ones before the store's.
                        static_cast<void>(test.write(rig.disk(), bootPage, erasing));
                        ASSERT_TRUE(rig.flash().lostPower());
                        ++cutsMade;
                        const bool tableMayGo = erasing != SIZE_MAX || erasingFrom != SIZE_MAX;
                        rig.powerOff();
                        const ByteVector flatFound = copyOf(rig.flash().page(bootPage));
                        ASSERT_OK(rig.mount());
                        finishRefreshes(rig.disk());
                        if (rig.disk().partitionList().count() == 0) {
                            EXPECT_TRUE(tableMayGo);
                            continue;
                        }
                        EXPECT_EQ(rig.disk().partitionList().descriptorAt(0)->lastPage, 100);
                        const bool cutItself = at == total - 1 && kind != Cut::Dropped;
                        if (test.flat && !cutItself) {
                            EXPECT_TRUE(flatFound == flatBefore || flatFound == flatSettled ||
                                        flatFound == flatAfter);
                        }
                        for (SectorNumber sector = kFirst * perPage;
                             sector < (kFirst + kPages) * perPage; ++sector) {
                            // The copy puts the sectors of page 10 over page 8, one by one.
                            const SectorNumber copied = sector - kFirst * perPage + 10 * perPage;
                            const bool inCopy = sector < (kFirst + 1) * perPage && !test.flat &&
                                                erasingFrom == SIZE_MAX;
                            const auto lease = rig.disk().getSector(sector);
                            ASSERT_TRUE(static_cast<bool>(lease));
                            const auto is = [&](std::uint32_t seed) {
                                const PageImage image = sectorImage(rig.disk(), seed);
                                return std::ranges::equal(ConstBytes(lease->image()).subspan(6),
                                                          ConstBytes(image).subspan(6));
                            };
                            // This disk keeps no copy of a sector that a cut tears.
                            const bool torn = kind != Cut::Dropped &&
                                              rig.disk().lastError() == Result::CheckFailed;
                            EXPECT_TRUE(is(sector) || (inCopy && (is(copied) || torn)))
                                << "sector " << sector;
                        }
                        if (testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
    RecordProperty("cuts", static_cast<int>(cutsMade));
}

}  // namespace
}  // namespace disk_testing

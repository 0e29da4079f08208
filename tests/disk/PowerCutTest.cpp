#include <functional>
#include <optional>

#include "DiskTesting.h"
#include "disk/BootRecord.h"

namespace disk_testing {
namespace {

struct CutKind {
    DiskKind disk;
    Cut cut;

    std::string name() const { return disk.name() + (cut == Cut::Torn ? "_Torn" : "_Dropped"); }
};

constexpr CutKind kRotatingKinds[] = {{{DiskVersion::V3, kAT45DB161}, Cut::Dropped},
                                      {{DiskVersion::V3, kAT45DB161}, Cut::Torn},
                                      {{DiskVersion::V3, kAT45DB642}, Cut::Dropped},
                                      {{DiskVersion::V3, kAT45DB642}, Cut::Torn}};

constexpr CutKind kInPlaceKinds[] = {{{DiskVersion::V1, kAT45DB041}, Cut::Dropped},
                                     {{DiskVersion::V1, kAT45DB161}, Cut::Dropped},
                                     {{DiskVersion::V1, kAT45DB642}, Cut::Dropped},
                                     {{DiskVersion::V3, kAT45DB041}, Cut::Dropped}};

using Action = std::function<void()>;

// Cuts the power at each page program of `action` in turn, and calls `afterCut` with the power off.
// Only the first `pages` may change. Answers the number of programs.
std::size_t cutAtEveryProgram(MemoryDisk& rig, Cut cut, std::size_t pages, const Action& prepare,
                              const Action& action, const Action& afterCut,
                              std::optional<std::size_t> tornHead = std::nullopt) {
    const Snapshot before(rig.flash(), pages);
    for (std::size_t programs = 0;; ++programs) {
        SCOPED_TRACE("cut after " + std::to_string(programs) + " programs");
        rig.powerOff();
        before.restore();
        prepare();
        rig.flash().cutPowerAfter(programs, cut, tornHead);
        action();
        const bool wasCut = rig.flash().lostPower();
        rig.powerOff();
        afterCut();
        if (!wasCut || testing::Test::HasFailure()) return programs;
    }
}

// What a page holds: nothing, the first sector of content A, all of A, or all of B.
enum class Filling { Erased, PartOfA, A, B };

void fill(IKDOSDisk& disk, std::uint16_t page, Filling filling) {
    const RedundantWritePause pause(disk);
    for (unsigned index = 0; index < disk.sectorsPerPage(); ++index) {
        PageImage image = sectorImage(disk, index + (filling == Filling::B ? 10 : 0));
        if (filling == Filling::Erased || (filling == Filling::PartOfA && index > 0)) {
            erasePageImage(image);
        }
        ASSERT_OK(disk.writeSector(page * disk.sectorsPerPage() + index, image));
    }
}

void refreshWhatIsWorn(IKDOSDisk& disk) {
    disk.checkWear();
    finishRefreshes(disk);
}

class PowerCut : public testing::TestWithParam<CutKind> {
protected:
    void mount() {
        ASSERT_OK(rig.mount());
        ASSERT_EQ(rig.disk().partitionList().count(), 1);
        nameSparePage(rig.disk());
    }

    MemoryDisk rig{GetParam().disk.geometry, GetParam().disk.version};
};
INSTANTIATE_TEST_SUITE_P(Rotating, PowerCut, testing::ValuesIn(kRotatingKinds), kByName);
INSTANTIATE_TEST_SUITE_P(InPlace, PowerCut, testing::ValuesIn(kInPlaceKinds), kByName);

// Goes round the slots, and then again with the boot sector due for a refresh at each store.
TEST_P(PowerCut, AStoreLeavesTheOldTableOrTheNewOne) {
    mountWithPartition(rig, 100);
    storeBig16(rig.flash().unit(rig.disk().bootSlot()), 2, 9491);
    for (std::uint16_t lastPage = 101; lastPage <= 116; ++lastPage) {
        bool stored = false;
        const auto store = [&] {
            // The refresh that the first store starts is still to be done during the second.
            static_cast<void>(rig.wearOutAfter(1, lastPage));
            rig.disk().partitionList().descriptorAt(0)->lastPage = lastPage;
            stored = !failed(rig.disk().storePartitionTable());
            finishRefreshes(rig.disk());
        };
        const auto check = [&] {
            ASSERT_NO_FATAL_FAILURE(mount());
            const std::uint16_t found = rig.disk().partitionList().descriptorAt(0)->lastPage;
            EXPECT_TRUE(found == lastPage || (found == lastPage - 1 && !stored)) << found;
        };
        EXPECT_GT(cutAtEveryProgram(
                      rig, GetParam().cut, 8, [&] { mount(); }, store, check),
                  0);
    }
}

// Past the limit every store is followed by a refresh of the boot sector. Eight stores put the
// record in force into every slot once, and so into every part of a page that a tear can damage.
class BootSectorTear : public PowerCut {};
constexpr CutKind kTornKinds[] = {
    {{DiskVersion::V1, kAT45DB041}, Cut::Torn}, {{DiskVersion::V1, kAT45DB161}, Cut::Torn},
    {{DiskVersion::V1, kAT45DB642}, Cut::Torn}, {{DiskVersion::V3, kAT45DB041}, Cut::Torn},
    {{DiskVersion::V3, kAT45DB161}, Cut::Torn}, {{DiskVersion::V3, kAT45DB642}, Cut::Torn}};
INSTANTIATE_TEST_SUITE_P(Disks, BootSectorTear, testing::ValuesIn(kTornKinds), kByName);

TEST_P(BootSectorTear, ARefreshCutAnywhereKeepsTheRecordJustStored) {
    mountWithPartition(rig, 100);
    storeBig16(rig.flash().unit(rig.disk().bootSlot()), 2, 9500);
    for (std::uint16_t lastPage = 101; lastPage <= 108 && !HasFailure(); ++lastPage) {
        const auto store = [&] {
            ASSERT_NO_FATAL_FAILURE(mount());
            rig.disk().partitionList().descriptorAt(0)->lastPage = lastPage;
            ASSERT_OK(rig.disk().storePartitionTable());
        };
        const auto check = [&] {
            ASSERT_NO_FATAL_FAILURE(mount());
            EXPECT_EQ(rig.disk().partitionList().descriptorAt(0)->lastPage, lastPage);
        };
        EXPECT_GE(cutAtEveryProgram(
                      rig, Cut::Torn, 8, store, [&] { finishRefreshes(rig.disk()); }, check),
                  7);
    }
}

// The slot in force visits every part of each page, and a tear that keeps less than a sector of the
// new page leaves every other slot of the page erased.
TEST_P(BootSectorTear, ATornStoreLeavesTheRecordBeforeIt) {
    constexpr std::size_t kHalfASector = 132;
    mountWithPartition(rig, 100);
    for (std::uint16_t lastPage = 101; lastPage <= 116 && !HasFailure(); ++lastPage) {
        bool stored = false;
        const auto store = [&] {
            rig.disk().partitionList().descriptorAt(0)->lastPage = lastPage;
            stored = !failed(rig.disk().storePartitionTable());
        };
        const auto check = [&] {
            ASSERT_NO_FATAL_FAILURE(mount());
            const std::uint16_t found = rig.disk().partitionList().descriptorAt(0)->lastPage;
            EXPECT_TRUE(found == lastPage || (found == lastPage - 1 && !stored)) << found;
        };
        EXPECT_GT(cutAtEveryProgram(
                      rig, Cut::Torn, 8, [&] { mount(); }, store, check, kHalfASector),
                  0);
    }
}

TEST_P(PowerCut, APassOverAWholeFlashSectorLosesNothing) {
    mountWithPartition(rig);
    for (std::uint16_t page = 8; page < 256; ++page) {
        // Runs of equal pages in the first half, and pages of their own in the second.
        fill(rig.disk(), page, static_cast<Filling>((page / 3 + 2) % 4));
        if (page < 128) continue;
        ASSERT_OK(write(rig.disk(), page * rig.disk().sectorsPerPage(), page));
    }
    const ByteVector expected = contentOf(rig.disk(), 8, 256);
    ASSERT_OK(rig.wearOutAfter(1, 0));

    std::size_t turn = 0;
    const auto cutAgainAndCheck = [&] {
        rig.flash().cutPowerAfter(++turn % 5, GetParam().cut);
        static_cast<void>(rig.mount());
        rig.powerOff();
        ASSERT_NO_FATAL_FAILURE(mount());
        EXPECT_TRUE(contentOf(rig.disk(), 8, 256) == expected);
    };
    const std::size_t programs = cutAtEveryProgram(
        rig, GetParam().cut, 256, [&] { mount(); }, [&] { refreshWhatIsWorn(rig.disk()); },
        cutAgainAndCheck);
    EXPECT_GE(programs, 248);
}

// Flash sectors 1 and 2 have four pages each, so that every case can be tried.
class ShortSectorFlash : public MemoryFlash {
public:
    using MemoryFlash::MemoryFlash;

    std::uint16_t sectorPageCount(std::uint8_t sector) const override {
        return sector == 1 || sector == 2 ? 4 : MemoryFlash::sectorPageCount(sector);
    }
};

class ShortPass : public testing::TestWithParam<CutKind> {
protected:
    static constexpr std::uint16_t kSparePage = 15;
    static constexpr std::size_t kPages = 16;

    ShortPass() { mountWithPartition(rig, kSparePage); }

    void mount() {
        ASSERT_OK(rig.mount());
        nameSparePage(rig.disk());
    }

    // Two bits of the pattern for each page.
    void fillFrom(std::uint16_t firstPage, unsigned pattern) {
        for (unsigned index = 0; index < 4; ++index) {
            fill(rig.disk(), firstPage + index, static_cast<Filling>(pattern >> 2 * index & 3));
        }
    }

    ByteVector content() { return contentOf(rig.disk(), 8, kSparePage - 1); }

    void cutPassAndResumedPassEverywhere() {
        const ByteVector expected = content();
        const auto check = [&] {
            ASSERT_NO_FATAL_FAILURE(mount());
            EXPECT_TRUE(content() == expected);
        };
        const auto cutTheMount = [&] {
            cutAtEveryProgram(
                rig, GetParam().cut, kPages, [] {}, [&] { static_cast<void>(rig.mount()); }, check);
        };
        const std::size_t programs = cutAtEveryProgram(
            rig, GetParam().cut, kPages, [&] { mount(); }, [&] { refreshWhatIsWorn(rig.disk()); },
            cutTheMount);
        EXPECT_GE(programs, 8);
    }

    MemoryDisk rig{std::make_unique<ShortSectorFlash>(GetParam().disk.geometry), DiskVersion::V3,
                   MemoryDisk::kDiskId, 4};
};
INSTANTIATE_TEST_SUITE_P(Rotating, ShortPass, testing::ValuesIn(kRotatingKinds), kByName);

// Each pass also finds the scratch page and the fingerprint that the one before has left.
TEST_P(ShortPass, AnyMixOfErasedEqualAndPartlyWrittenPagesSurvivesTwoCuts) {
    for (unsigned pattern = 0; pattern < 256 && !HasFailure(); ++pattern) {
        SCOPED_TRACE("pattern " + std::to_string(pattern));
        fillFrom(8, pattern);
        ASSERT_OK(rig.wearOutAfter(1, 0));
        cutPassAndResumedPassEverywhere();
    }
}

TEST_P(ShortPass, OnePassAfterAnotherSurvivesTwoCuts) {
    fillFrom(8, 0b11'10'10'01);
    fillFrom(12, 0b00'11'00'10);
    // Often enough for the rotations to go all the way round.
    for (int round = 0; round < 5; ++round) {
        ASSERT_OK(rig.wearOutAfter(1, 0));
        ASSERT_OK(rig.wearOutAfter(2, 0));
        cutPassAndResumedPassEverywhere();
    }
}

// The device fails once, with nothing, a part or all of a page programmed, and then works again.
// The write starts a pass over its own flash sector, and the next one a pass over the spare page's.
TEST_P(ShortPass, AFailureAnywhereLeavesTheMountedDiskCorrect) {
    fillFrom(8, 0b11'10'10'01);
    fillFrom(12, 0b00'11'00'10);
    ASSERT_OK(rig.wearOutAfter(1, 1));
    ASSERT_OK(rig.wearOutAfter(2, 1));
    const unsigned perPage = rig.disk().sectorsPerPage();
    const auto work = [&] {
        RETURN_IF_FAILED(write(rig.disk(), 9 * perPage, 1));
        RETURN_IF_FAILED(write(rig.disk(), 13 * perPage, 2));
        RETURN_IF_FAILED(write(rig.disk(), 10 * perPage, 3));
        return rig.disk().storePartitionTable();
    };
    const Snapshot before(rig.flash(), kPages);
    ASSERT_OK(work());
    const ByteVector expected = content();

    const std::function<void(std::size_t)> faults[] = {
        [&](std::size_t left) {
            rig.flash().failWhen([left](const Transfer&) mutable { return left-- == 0; });
        },
        [&](std::size_t left) { rig.flash().cutPowerAfter(left, GetParam().cut); },
        [&](std::size_t left) {
            rig.flash().cutPowerAfter(left, Cut::Torn, rig.disk().pageSize());
        }};
    for (const auto& planFault : faults) {
        Result outcome = Result::MediumError;
        std::size_t position = 0;
        for (; failed(outcome); ++position) {
            SCOPED_TRACE(position);
            rig.powerOff();
            before.restore();
            mount();
            planFault(position);
            outcome = work();
            rig.flash().stopFailing();
            rig.flash().restorePower();

            ASSERT_OK(work());
            ASSERT_TRUE(content() == expected);
            ASSERT_OK(rig.reboot());
            ASSERT_TRUE(content() == expected);
        }
        EXPECT_GT(position, 20);
    }
}

// A tear leaves set, in front of the checksum of every slot of the page, bits that the program was
// to clear. Each such bit alone, and sequence numbers (bytes 2 and 3) torn to just short of half
// way round, to half way round and to all ones.
std::vector<std::uint64_t> headerTears() {
    std::vector<std::uint64_t> tears;
    for (unsigned bit = 0; bit < 64; ++bit) tears.push_back(std::uint64_t{1} << bit);
    for (const std::uint64_t sequence : {0x7FF8, 0x7FFF, 0xFFFF}) {
        tears.push_back((sequence >> 8) << 16 | (sequence & 0xFF) << 24);
    }
    return tears;
}

// The places, among all the programs of `action`, of those that program a boot page.
std::vector<std::size_t> bootPagePrograms(MemoryDisk& rig, const Action& action) {
    const std::uint16_t bootPages = kBootSlots / rig.disk().sectorsPerPage();
    std::vector<std::size_t> found;
    std::size_t programs = 0;
    rig.flash().failWhen([&](const Transfer& transfer) {
        if (!transfer.programs()) return false;
        if (transfer.page < bootPages) found.push_back(programs);
        ++programs;
        return false;
    });
    action();
    rig.flash().stopFailing();
    return found;
}

// Tears each program of a boot page that `action` makes with each of the header tears, and calls
// `afterTear` with the power off. Then leaves the first `pages` as the whole action leaves them.
// Answers the number of tears.
std::size_t tearEveryBootPageProgram(MemoryDisk& rig, std::size_t pages, const Action& prepare,
                                     const Action& action, const Action& afterTear) {
    const Snapshot before(rig.flash(), pages);
    const auto startAgain = [&] {
        rig.powerOff();
        before.restore();
        prepare();
    };
    startAgain();
    const std::vector<std::size_t> programs = bootPagePrograms(rig, action);
    std::size_t tears = 0;
    for (const std::size_t program : programs) {
        for (const std::uint64_t bits : headerTears()) {
            SCOPED_TRACE("tear of program " + std::to_string(program) + ", bits " +
                         std::to_string(bits));
            startAgain();
            rig.flash().cutPowerInHeaderBitsAfter(program, bits);
            action();
            rig.powerOff();
            afterTear();
            if (testing::Test::HasFailure()) return tears;
            ++tears;
        }
    }
    startAgain();
    action();
    rig.powerOff();
    afterTear();
    return tears;
}

constexpr std::uint16_t kYoung = 0;
constexpr std::uint16_t kWorn = 9500;

class BootPageTearOn : public testing::TestWithParam<DiskKind> {
protected:
    explicit BootPageTearOn(std::unique_ptr<MemoryFlash> flash)
        : rig(std::move(flash), GetParam().version) {}

    // Past the limit, each store is followed by a refresh of flash sector 0.
    void startWith(std::uint16_t sequence, std::uint16_t lastPage) {
        rig.powerOff();
        std::ranges::fill(rig.flash().memory(), kErasedByte);
        mountWithPartition(rig, lastPage);
        if (sequence != kYoung) storeBig16(rig.flash().unit(rig.disk().bootSlot()), 2, sequence);
        rig.powerOff();
        ASSERT_NO_FATAL_FAILURE(mount());
    }

    void mount() {
        ASSERT_OK(rig.mount());
        ASSERT_EQ(rig.disk().partitionList().count(), 1);
        nameSparePage(rig.disk());
    }

    CKPartitionDescriptor& partition() { return *rig.disk().partitionList().descriptorAt(0); }

    MemoryDisk rig;
};

class BootPageTear : public BootPageTearOn {
protected:
    BootPageTear() : BootPageTearOn(std::make_unique<MemoryFlash>(GetParam().geometry)) {}
};
INSTANTIATE_TEST_SUITE_P(Disks, BootPageTear, testing::ValuesIn(kEveryKind), kByName);

// Young, the other slots hold the tables of the stores before. Worn, the refresh of flash sector 0
// reprograms the pages of those slots, and on a version-3 disk has records that start and end it.
TEST_P(BootPageTear, LeavesTheTableBeforeTheStoreOrAfterIt) {
    for (const std::uint16_t sequence : {kYoung, kWorn}) {
        SCOPED_TRACE(sequence == kYoung ? "young" : "worn");
        ASSERT_NO_FATAL_FAILURE(startWith(sequence, 100));
        for (std::uint16_t lastPage = 101; lastPage <= 112 && !HasFailure(); ++lastPage) {
            bool stored = false;
            const auto store = [&] {
                partition().lastPage = lastPage;
                stored = !failed(rig.disk().storePartitionTable());
                finishRefreshes(rig.disk());
            };
            const auto check = [&] {
                ASSERT_NO_FATAL_FAILURE(mount());
                const std::uint16_t found = partition().lastPage;
                EXPECT_TRUE(found == lastPage || (found == lastPage - 1 && !stored)) << found;
            };
            EXPECT_GT(tearEveryBootPageProgram(
                          rig, 8, [&] { mount(); }, store, check),
                      0);
        }
    }
}

class PassRecordTear : public BootPageTearOn {
protected:
    static constexpr std::uint16_t kSparePage = 15;

    PassRecordTear() : BootPageTearOn(std::make_unique<ShortSectorFlash>(GetParam().geometry)) {}
};
constexpr DiskKind kVersion3Kinds[] = {
    {DiskVersion::V3, kAT45DB041}, {DiskVersion::V3, kAT45DB161}, {DiskVersion::V3, kAT45DB642}};
INSTANTIATE_TEST_SUITE_P(Disks, PassRecordTear, testing::ValuesIn(kVersion3Kinds), kByName);

// A record from before a pass over flash sector 1 would have the pages read at the rotation that
// the pass has changed. The store that follows the pass is worn, too, in the second round.
TEST_P(PassRecordTear, LeavesTheRotationOfThePagesAndTheTableBeforeOrAfter) {
    for (const std::uint16_t sequence : {kYoung, kWorn}) {
        SCOPED_TRACE(sequence == kYoung ? "young" : "worn");
        ASSERT_NO_FATAL_FAILURE(startWith(sequence, kSparePage));
        for (std::uint16_t page = 8; page < kSparePage; ++page) {
            ASSERT_OK(write(rig.disk(), page * rig.disk().sectorsPerPage(), page));
        }
        const ByteVector expected = contentOf(rig.disk(), 8, kSparePage - 1);
        ASSERT_OK(rig.wearOutAfter(1, 1));

        bool stored = false;
        const auto passAndStore = [&] {
            // The write changes nothing but starts the pass.
            static_cast<void>(write(rig.disk(), 9 * rig.disk().sectorsPerPage(), 9));
            finishRefreshes(rig.disk());
            partition().flags |= CKPartitionDescriptor::kFormatted;
            stored = !failed(rig.disk().storePartitionTable());
            finishRefreshes(rig.disk());
        };
        const auto check = [&] {
            ASSERT_NO_FATAL_FAILURE(mount());
            EXPECT_TRUE(contentOf(rig.disk(), 8, kSparePage - 1) == expected);
            const bool formatted = (partition().flags & CKPartitionDescriptor::kFormatted) != 0;
            EXPECT_TRUE(formatted || !stored);
        };
        EXPECT_GT(tearEveryBootPageProgram(
                      rig, 16, [&] { mount(); }, passAndStore, check),
                  0);
        EXPECT_EQ(rig.disk().rotationOf(8 * rig.disk().sectorsPerPage()),
                  rig.disk().sectorsPerPage() > 1 ? 3 : 0);
    }
}

}  // namespace
}  // namespace disk_testing

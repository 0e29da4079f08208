#include <iterator>
#include <set>
#include <span>
#include <vector>

#include "fs/crash/Trial.h"

namespace crash {
namespace {

using namespace VTR;

constexpr int kLost = -1;

// What the flash holds of a superblock.
struct Stamp {
    int state;
    std::uint16_t sequence;
};

// The states of superblocks B and A.
using StatePair = std::pair<int, int>;

// clang-format off
const std::set<StatePair> kRecoveryCases = {
    {0, 0},
    {1, 0}, {2, 0}, {2, 128}, {0, 128}, {2, kLost}, {kLost, 0}, {kLost, 128},
    {0, 1}, {0, 2}, {128, 2}, {128, 0}, {kLost, 2}, {0, kLost}, {128, kLost},
};
// clang-format on

// What a tear leaves of the step that makes the current superblock idle beside the other's copied
// map, where a bit of its state stays set.
const std::set<StatePair> kTornAdoptions = {{1, 128}, {128, 1}, {128, 128}};

// With 264-byte pages, B and A are the partition's last two pages.
class Recovery : public testing::Test {
protected:
    static constexpr std::size_t kState = 0;
    static constexpr std::size_t kSequence = 2;
    static constexpr std::size_t kChecksum = 6;

    PageBytes pageB() { return trial.fs.storedPage(change.pages - 2); }
    PageBytes pageA() { return trial.fs.storedPage(change.pages - 1); }

    static Stamp stampOf(PageBytes page) {
        const bool intact =
            loadLittle16(page, kChecksum) == support::referenceModbus(dataArea(page));
        return {intact ? page[kState] : kLost, loadBig16(page, kSequence)};
    }

    // The checksum does not cover the header.
    static void stamp(PageBytes page, Stamp stamp) {
        page[kState] = stamp.state;
        storeBig16(page, kSequence, stamp.sequence);
        if (stamp.state == kLost) page.back() ^= 1;
    }

    StatePair states() { return {stampOf(pageB()).state, stampOf(pageA()).state}; }
    std::uint16_t sequence() { return trial.fs.partition().descriptor()->sequence; }

    void expectIdleAt(std::uint16_t current, std::uint16_t other) {
        EXPECT_EQ(states(), StatePair(0, 0));
        EXPECT_EQ(sequence(), current);
        EXPECT_EQ(stampOf(current % 2 == 0 ? pageA() : pageB()).sequence, current);
        EXPECT_EQ(stampOf(current % 2 == 0 ? pageB() : pageA()).sequence, other);
    }

    // Each mount finds the committed state, with both superblocks idle.
    void expectEachMountSettlesAt(Stamp b, Stamp a, std::uint16_t current, std::uint16_t other) {
        trial.rewind();
        stamp(pageB(), b);
        stamp(pageA(), a);
        for (const char* mount : {"first", "second"}) {
            SCOPED_TRACE(mount);
            EXPECT_EQ(trial.fs.reboot(), Result::Ok);
            expectIdleAt(current, other);
            EXPECT_EQ(trial.state(), trial.before());
            EXPECT_EQ(trial.fs.check(), Finding::Consistent);
        }
    }

    void startFromSequence(std::uint16_t current) {
        trial.rewind();
        stamp(current % 2 == 0 ? pageA() : pageB(), {0, current});
        stamp(current % 2 == 0 ? pageB() : pageA(), {0, static_cast<std::uint16_t>(current - 1)});
    }

    Change change = changeNamed("Rename");
    Trial trial{change, 264};
};

TEST_F(Recovery, PowerCutsReachEveryCaseAndTheCommitDecides) {
    std::set<StatePair> reached;
    // The two superblocks take turns, and the first transaction here wraps the sequence.
    for (const std::uint16_t start : {0xFFFF, 0x0000}) {
        const std::uint16_t next = start + 1;
        for (const std::optional<std::size_t> tornAt : {std::optional<std::size_t>(), {100}}) {
            bool committed = false;
            for (std::size_t program = 0; program < trial.programs(); ++program) {
                const PowerCut cut{program, tornAt};
                SCOPED_TRACE(testing::Message() << "from sequence " << start << ", " << cut);
                startFromSequence(start);
                ASSERT_EQ(trial.fs.reboot(), Result::Ok);
                ASSERT_EQ(trial.fs.open(trial.file, kFile, OpenMode::Write), Result::Ok);
                trial.plan(cut);
                EXPECT_NE(trial.change(), Result::Ok);
                const StatePair found = states();
                reached.insert(found);
                committed |= found.first == 2 || found.second == 2;

                ASSERT_EQ(trial.recover(), Result::Ok);
                // A superblock that is lost beside an idle one counts as the newer of the two.
                const bool lostAtTheEnd = tornAt && program + 1 == trial.programs();
                const std::uint16_t current =
                    found == StatePair(0, 0) ? start : next + lostAtTheEnd;
                expectIdleAt(current, current - 1);
                EXPECT_EQ(trial.state(), committed ? trial.after() : trial.before());
            }
        }
    }
    EXPECT_EQ(reached, kRecoveryCases);
}

TEST_F(Recovery, AnImpossiblePairIsDamageAndNothingIsWritten) {
    const auto expectRefusal = [this](Stamp b, Stamp a, Result code) {
        SCOPED_TRACE(testing::Message() << "B in state " << b.state << ", A in " << a.state);
        trial.rewind();
        stamp(pageB(), b);
        stamp(pageA(), a);
        trial.fs.flash().resetCounters();
        EXPECT_EQ(trial.fs.reboot(), code);
        EXPECT_EQ(trial.fs.flash().counters().programs(), 0U);
    };
    for (const int b : {0, 1, 2, 128, kLost}) {
        for (const int a : {0, 1, 2, 128, kLost}) {
            if (kRecoveryCases.contains({b, a}) || kTornAdoptions.contains({b, a})) continue;
            const bool noneFound = a == kLost && b == kLost;
            expectRefusal({b, 7}, {a, 6}, noneFound ? Result::NotFound : Result::Damaged);
        }
    }
    // An even sequence belongs on A, and the two make a pair of torn superblocks.
    expectRefusal({1, 8}, {0, 7}, Result::Damaged);
    // A superblock in a state that none is written with counts as torn. Being read cleanly, it is
    // found all the same, and a pair of torn ones is damage rather than missing.
    expectRefusal({3, 7}, {3, 6}, Result::Damaged);
    expectRefusal({3, 7}, {kLost, 6}, Result::Damaged);
}

// The current superblock takes the other's content again, and the sequences tell which is current
// where both have their maps copied.
TEST_F(Recovery, ATornAdoptionIsMadeAgain) {
    const struct {
        Stamp b;
        Stamp a;
        std::uint16_t current;
    } cases[] = {
        {{1, 7}, {128, 6}, 7},
        {{128, 5}, {1, 6}, 6},
        {{128, 7}, {128, 6}, 7},
        {{128, 5}, {128, 6}, 6},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "B in " << test.b.state << ", A in " << test.a.state
                                        << ", current " << test.current);
        expectEachMountSettlesAt(test.b, test.a, test.current,
                                 static_cast<std::uint16_t>(test.current - 1));
    }
}

// A superblock in a state that none is written with was torn, as one that fails its checksum: the
// mount answers and writes the same.
TEST_F(Recovery, ASuperblockInNoStateIsTakenForTorn) {
    for (const bool onB : {true, false}) {
        for (const int twin : {0, 1, 2, 128}) {
            SCOPED_TRACE(testing::Message() << (onB ? "B" : "A") << " torn, twin in " << twin);
            const auto mountWith = [&](int state) {
                trial.rewind();
                stamp(onB ? pageB() : pageA(), {state, static_cast<std::uint16_t>(onB ? 7 : 6)});
                stamp(onB ? pageA() : pageB(), {twin, static_cast<std::uint16_t>(onB ? 6 : 7)});
                const Result mounted = trial.fs.reboot();
                return std::pair(mounted, support::copyOf(trial.fs.flash().memory()));
            };
            const auto lost = mountWith(kLost);
            const auto inNoState = mountWith(3);
            EXPECT_EQ(inNoState.first, lost.first);
            if (!failed(lost.first) && inNoState.first == lost.first) {
                EXPECT_TRUE(inNoState.second == lost.second);
            }
        }
    }
}

// The current superblock's sequence follows on the other's: by one, or by three in an idle pair
// after a rollback within a mount. A tear that leaves erased a byte of a sequence but not its
// parity breaks that: the superblock that the last step wrote was torn, and in an idle pair, where
// either may have been written last, the older one is taken for it. Both hold the committed state.
TEST_F(Recovery, ASequenceThatDoesNotFollowOnTheOthersWasTorn) {
    const struct {
        Stamp b;
        Stamp a;
        std::uint16_t current;
        std::uint16_t other;
    } cases[] = {
        // clang-format off
        // B closed with 5, its first or its last byte left erased.
        {{0, 0xFF05}, {0, 6},        7,     6},
        {{0, 0x00FF}, {0, 6},        0x100, 0xFF},
        // A idle again with 6 at the end of a rollback.
        {{0, 5},      {0, 0xFF06},   6,     5},
        // After a rollback within a mount, and nothing torn.
        {{0, 5},      {0, 8},        8,     5},
        // B opened, or committed, with 7.
        {{1, 0xFF07}, {0, 6},        7,     6},
        {{2, 0xFF07}, {0, 6},        7,     6},
        // A given the new header with 6, and B given A's with 7.
        {{2, 7},      {128, 0xFF06}, 7,     6},
        {{0, 0xFF07}, {128, 6},      7,     6},
        // Nothing torn.
        {{1, 7},      {0, 6},        7,     6},
        // clang-format on
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "B " << test.b.state << ", " << test.b.sequence << "; A "
                                        << test.a.state << ", " << test.a.sequence);
        expectEachMountSettlesAt(test.b, test.a, test.current, test.other);
    }
}

TEST_F(Recovery, WithinAMountARollbackTakesThreeSequenceNumbers) {
    for (const std::size_t failures : {std::size_t{1}, SIZE_MAX}) {
        trial.rewind();
        const std::uint16_t start = sequence();
        trial.fs.flash().failWhen([&, programs = std::size_t{0}](const auto& transfer) mutable {
            return transfer.programs() && ++programs > 1 && programs - 1 <= failures;
        });
        EXPECT_EQ(trial.change(), Result::MediumError);
        trial.fs.flash().stopFailing();

        EXPECT_TRUE(trial.fs.driver().exists(trial.fs.partition(), kFile));
        expectIdleAt(start + 3, start);
        EXPECT_EQ(trial.change(), Result::Ok);
        expectIdleAt(start + 4, start + 3);
    }
}

TEST(Mount, RebuildsASuperblockThatGoesBadDuringTheRecoveryAndAsksForASecondTry) {
    // So many pages that the recovery pushes the superblocks out of the cache.
    support::MemoryFileSystem fs({.devicePages = 300});
    ASSERT_EQ(fs.formatAndMount(), Result::Ok);
    fs.flash().cutPowerAfter(1, support::MemoryFlash::Cut::Dropped);
    ASSERT_EQ(fs.create("AB:lost"), Result::MediumError);

    PageHeader idleSuperblock(fs.storedPage(299));
    fs.flash().failWhen([&, programs = 0](const auto& transfer) mutable {
        if (transfer.programs() && ++programs == 100) {
            idleSuperblock.setChecksum(~idleSuperblock.checksum());
        }
        return false;
    });
    EXPECT_EQ(fs.reboot(), Result::TransactionOpen);
    EXPECT_FALSE(fs.partition().isMounted());
    ASSERT_EQ(fs.mount(), Result::Ok);
    EXPECT_EQ(fs.check(), Finding::Consistent);
    EXPECT_EQ(fs.create("AB:lost"), Result::Ok);
}

// Once a commit has taken effect, it frees the chain of the file that it names in place: each page
// goes to the spare page first and then to its own place. A tear of the second program can leave
// set bits in front of the checksum, of the slot bitmap or stack link, the type and the two links,
// and the mount that completes the commit finds that page as the one where the spare page's content
// makes the lists and the chain hold together again. Each program of a page is torn, the tears in
// turn.
TEST(ChainFreeing, ATornPageIsRestoredFromTheSparePage) {
    Trial trial(changeNamed("FreeAChain"), 264);
    const std::vector<std::size_t> pagesAfterTheirCopy = trial.programsAfterASpareCopy();
    ASSERT_GE(pagesAfterTheirCopy.size(), 3U);
    // The bits left set: whole fields, and single bits of each field.
    // clang-format off
    const std::uint64_t tears[] = {
        0xFF, 0xFF00, 0xFFFF0000, 0xFFFF00000000, 0xFFFFFFFFFFFF,
        0x01, 0x0400, 0x080000,   0x1000000000,
    };
    // clang-format on
    for (std::size_t turn = 0; turn < pagesAfterTheirCopy.size(); ++turn) {
        const PowerCut cut{.programs = pagesAfterTheirCopy[turn],
                           .headerBitsLeftSet = tears[turn % std::size(tears)]};
        SCOPED_TRACE(cut);
        trial.changeUntil(cut);
        ASSERT_EQ(trial.recover(), Result::Ok);
        trial.expectOldOrNew(true);
        if (testing::Test::HasFailure()) return;
    }
}

// Where another page holds the same, the torn one is not told apart, and neither is overwritten.
TEST(ChainFreeing, TwoPagesThatMayBeTheTornOneAreBothLeft) {
    Trial trial(changeNamed("FreeAChain"), 264);
    const std::vector<std::uint16_t>& programmed = trial.programmedPages();
    const std::size_t program = trial.programsAfterASpareCopy().front();
    trial.changeUntil({.programs = program, .headerBitsLeftSet = 0xFF00});
    support::MemoryFlash& flash = trial.fs.flash();
    const support::ByteVector torn = support::copyOf(flash.page(programmed[program]));
    const std::uint16_t other = trial.fs.partition().descriptor()->firstPage;
    ASSERT_NE(other, programmed[program]);
    std::ranges::copy(torn, flash.page(other).begin());

    EXPECT_EQ(trial.recover(), Result::Damaged);
    EXPECT_EQ(support::copyOf(flash.page(programmed[program])), torn);
    EXPECT_EQ(support::copyOf(flash.page(other)), torn);
}

// Where the spare page's content mends no page, a recovery that finishes the commit has only the
// lists and the chain as it finds them. Over lists that do not hold together it writes nothing;
// whatever it does write leaves the partition as it was before the change or after it.
TEST(ChainFreeing, WithoutASparePageThatMendsThePartitionIsOldOrNewOrLeftAsItIs) {
    Trial trial(changeNamed("FreeAChain"), 264);
    support::MemoryFlash& flash = trial.fs.flash();
    const std::vector<std::size_t> programs = trial.programsAfterASpareCopy();
    unsigned untouched = 0;
    for (const std::size_t program : programs) {
        for (unsigned bit = 0; bit < kUncheckedHeaderBits; ++bit) {
            SCOPED_TRACE(testing::Message() << "program " << program << ", bit " << bit);
            trial.changeUntil(headerBitLeftSet(program, bit));
            // The recovery mounts anew, with descriptors of its own.
            const CKPartitionDescriptor partition = *trial.fs.partition().descriptor();
            std::ranges::fill(flash.page(partition.sparePage), 0xFF);
            const auto pages = [&] {
                support::ByteVector all;
                for (unsigned page = partition.firstPage; page <= partition.lastPage; ++page) {
                    std::ranges::copy(flash.page(page), std::back_inserter(all));
                }
                return all;
            };
            const support::ByteVector interrupted = pages();

            const Result recovered = trial.recover();
            if (recovered != Result::Ok) {
                EXPECT_EQ(recovered, Result::Damaged);
                EXPECT_TRUE(pages() == interrupted);
                ++untouched;
                continue;
            }
            const State found = trial.state();
            EXPECT_TRUE(found == trial.before() || found == trial.after());
            trial.expectSound();
        }
    }
    // Many of these tears break what the recovery relies on, and some leave only what it rebuilds.
    EXPECT_GT(untouched, 0U);
    EXPECT_LT(untouched, programs.size() * kUncheckedHeaderBits);
}

// A cut that drops the copy of a page into the spare page leaves none torn, and the recovery goes
// the same way whatever the spare page holds. Here it holds what a tear of it could have left of
// the page that the freeing was to rewrite: that page with a bit of its slot bitmap clear, which no
// checksum covers. Some of these pages also hold units of another file.
TEST(ChainFreeing, ASoundPartitionIsRecoveredAlikeWhateverTheSparePageHolds) {
    Trial trial(changeNamed("FreeAChain"), 264);
    support::MemoryFlash& flash = trial.fs.flash();
    for (const std::size_t program : trial.programsAfterASpareCopy()) {
        const std::uint16_t rewritten = trial.programmedPages()[program];
        trial.changeUntil({program - 1});
        const Trial::Snapshot interrupted = trial.snapshot();
        ASSERT_EQ(trial.recover(), Result::Ok);
        const Trial::Snapshot recovered = trial.snapshot();

        const std::uint16_t spare = trial.fs.partition().descriptor()->sparePage;
        for (unsigned slot = 0; slot < kSlotsPerPage; ++slot) {
            trial.restore(interrupted);
            PageImage copy;
            std::ranges::copy(flash.page(rewritten), copy.begin());
            PageHeader header(copy);
            const unsigned bit = 1U << slot;
            if (header.type() == PageType::Recycled || (header.slotBitmap() & bit) == 0) continue;
            header.setSlotBitmap(header.slotBitmap() & ~bit);
            std::ranges::copy(copy, flash.page(spare).begin());

            ASSERT_EQ(trial.recover(), Result::Ok);
            EXPECT_TRUE(trial.snapshot() == recovered)
                << "cut at program " << program << ", the copy of page " << rewritten
                << " without the bit of slot " << slot;
        }
    }
}

TEST_F(Recovery, AHandlesPathFollowsAFailedRenameThatTakesEffect) {
    std::set<std::string> names;
    for (std::size_t transfer = 0; transfer < trial.transfers(); ++transfer) {
        trial.rewind();
        trial.failTransfers(transfer, 1);
        const Result renamed = trial.change();
        trial.fs.flash().stopFailing();
        const std::string path = trial.file.fullPath();
        if (failed(renamed)) names.insert(path);
        EXPECT_TRUE(trial.state().tree.contains(path)) << path << " after transfer " << transfer;
    }
    EXPECT_EQ(names, (std::set<std::string>{kFile, "AB:renamed"}));
}

}  // namespace
}  // namespace crash

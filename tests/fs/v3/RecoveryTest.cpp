#include <set>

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
    for (const int b : {0, 1, 2, 3, 128, kLost}) {
        for (const int a : {0, 1, 2, 3, 128, kLost}) {
            if (kRecoveryCases.contains({b, a})) continue;
            const bool noneFound = a == kLost && b == kLost;
            expectRefusal({b, 7}, {a, 6}, noneFound ? Result::NotFound : Result::Damaged);
        }
    }
    // An even sequence belongs on A.
    expectRefusal({1, 8}, {0, 7}, Result::Damaged);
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

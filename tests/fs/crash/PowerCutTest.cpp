#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "fs/crash/Trial.h"

namespace crash {
namespace {

using namespace VTR;
using testing::Message;
using testing::Test;

// Tears take turns, from an erased page to one that lacks its last byte. Their number is odd since
// the programs of the spare page and of the page itself alternate.
constexpr std::size_t kTearLengths = 7;

std::size_t tearLength(std::size_t number, unsigned pageSize) {
    const std::size_t lengths[kTearLengths] = {
        0, 5, 130, std::min(264U, pageSize - 2), pageSize * 2 / 3, pageSize - 259, pageSize - 1};
    return lengths[number % kTearLengths];
}

// Tears that no checksum sees, as the header bytes that stay erased: the whole header, each of
// its first six bytes (state or slot bitmap, type, sequence or next link, kind or previous link),
// and the header from its third byte on.
constexpr std::uint8_t kHeaderTears[] = {0x3F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x3C};
constexpr std::size_t kHeaderTearCount = std::size(kHeaderTears);

PowerCut headerTear(std::size_t program, std::size_t number) {
    return {.programs = program, .erasedHeader = kHeaderTears[number % kHeaderTearCount]};
}

// A tear spoils the sectors behind it on its page. The version-3 disk keeps a copy of the page
// while it programs it; the version-1 disk under V2 does not, so V2 survives only the tears of
// 264-byte pages, which hold one sector. Those are refreshed in place, without a copy.
bool survivesTears(const Change& change, unsigned pageSize) {
    if (pageSize == 264) return change.name != "StartARefresh";
    return testingV3();
}

// Tears that leave the checksums whole are tried on pages of one sector. On a larger page they
// erase bytes in the headers of its other sectors too, and a mount finds a torn page by checksums.
bool triesHeaderTears(const Change& change, unsigned pageSize) {
    return pageSize == 264 && survivesTears(change, pageSize);
}

// Recovers from what a cut has left, undisturbed and then with up to so many second cuts.
void expectRecovery(Trial& trial, const PowerCut& cut, std::size_t secondCuts) {
    SCOPED_TRACE(cut);
    const bool reportedSuccess = trial.changeUntil(cut);
    ASSERT_TRUE(trial.fs.flash().lostPower());
    const Trial::Snapshot interrupted = trial.snapshot();

    trial.fs.flash().resetCounters();
    ASSERT_EQ(trial.recover(), Result::Ok);
    const std::size_t programs = trial.fs.flash().counters().programs();
    trial.expectOldOrNew(reportedSuccess);

    const unsigned pageSize = trial.fs.flash().pageSize();
    for (const std::size_t program : spreadOver(programs, secondCuts, cut.programs)) {
        PowerCut second{program};
        if (cut.tornAt) second.tornAt = tearLength(program + *cut.tornAt, pageSize);
        if (cut.erasedHeader != 0) second = headerTear(program, program + cut.programs);
        SCOPED_TRACE(Message() << "in the recovery, " << second);
        trial.restore(interrupted);
        trial.recoverUntil(second);
        ASSERT_TRUE(trial.fs.flash().lostPower());
        ASSERT_EQ(trial.recover(), Result::Ok);
        trial.expectOldOrNew(reportedSuccess);
        if (Test::HasFailure()) return;
    }
}

// Every program is cut. On a large partition only some of those cuts are followed by second ones.
void cutEverywhere(const Change& change, std::size_t mostSecondCuts) {
    for (const unsigned pageSize : kPageSizes) {
        SCOPED_TRACE(Message() << "pages of " << pageSize);
        Trial trial(change, pageSize);
        ASSERT_NE(trial.after(), trial.before());
        const auto followed = spreadOver(trial.programs(), change.pointsToTry());
        const auto& rootPrograms = trial.rootPrograms();
        for (std::size_t program = 0; program < trial.programs(); ++program) {
            const std::size_t secondCuts =
                std::ranges::binary_search(followed, program) ? mostSecondCuts : 0;
            expectRecovery(trial, {program}, secondCuts);
            if (survivesTears(change, pageSize)) {
                expectRecovery(trial, {program, tearLength(program, pageSize)}, secondCuts);
            }
            // Every header tear where a root is programmed, and one in turn elsewhere.
            if (triesHeaderTears(change, pageSize)) {
                const bool programsRoot = std::ranges::binary_search(rootPrograms, program);
                for (std::size_t tear = 0; tear < (programsRoot ? kHeaderTearCount : 1); ++tear) {
                    expectRecovery(trial, headerTear(program, program + tear), secondCuts);
                }
            }
            if (Test::HasFailure()) return;
        }
    }
}

TEST_P(EachChange, IsWhollyOldOrNewAfterAPowerCut) {
    cutEverywhere(GetParam(), 2);
}

TEST(PowerCut, ARecoveryMayBeCutAnywhereItself) {
    Change change = changeNamed("ChangeAccess");
    change.pages = 56;
    cutEverywhere(change, 32);
}

// A root or superblock that a cut tears is built anew from its twin, and no mount, not even a
// read-only one, takes the partition for damaged.
TEST(PowerCut, ATornRootCostsNothingThatWasCommitted) {
    for (const unsigned pageSize : kPageSizes) {
        const Change change = changeNamed("Append");
        if (!survivesTears(change, pageSize)) continue;
        Trial trial(change, pageSize);
        const std::vector<std::size_t> programs = trial.rootPrograms();
        ASSERT_FALSE(programs.empty());
        // The first opens the transaction, and the last closes it.
        ASSERT_EQ(programs.back(), trial.programs() - 1);
        for (const std::size_t program : programs) {
            std::vector<PowerCut> cuts;
            for (std::size_t tear = 0; tear < kTearLengths; ++tear) {
                cuts.push_back({program, tearLength(tear, pageSize)});
            }
            // A root or superblock has its flash page to itself, which such a tear spares.
            for (std::size_t tear = 0; tear < kHeaderTearCount; ++tear) {
                cuts.push_back(headerTear(program, tear));
            }
            for (const PowerCut& cut : cuts) {
                SCOPED_TRACE(Message() << "pages of " << pageSize << ", " << cut);
                trial.changeUntil(cut);
                ASSERT_EQ(trial.recover(false), Result::Ok);
                if (program == programs.front()) {
                    EXPECT_EQ(trial.state(), trial.before());
                }
                EXPECT_TRUE(
                    trial.fs.partition().descriptor()->hasFlag(CKPartitionDescriptor::kConsistent));
                ASSERT_EQ(trial.fs.unmount(), Result::Ok);
                ASSERT_EQ(trial.recover(), Result::Ok);
                trial.expectOldOrNew(program == programs.back());
                if (HasFailure()) return;
            }
        }
    }
}

TEST(PowerCut, ATornPageGivesCodesWhereItIsNotSurvived) {
    for (const unsigned pageSize : kPageSizes) {
        const Change change = changeNamed(testingV3() ? "StartARefresh" : "Append");
        if (survivesTears(change, pageSize)) continue;
        Trial trial(change, pageSize);
        for (const std::size_t program : spreadOver(trial.programs(), 100)) {
            const PowerCut cut{program, tearLength(program, pageSize)};
            SCOPED_TRACE(Message() << "pages of " << pageSize << ", " << cut);
            trial.changeUntil(cut);
            if (failed(trial.recover())) continue;
            if (const auto tree = trial.fs.content()) {
                EXPECT_TRUE(*tree == trial.before().tree || *tree == trial.after().tree);
            }
            static_cast<void>(append(trial.fs, kOther, 600));
        }
    }
}

Change randomChange(std::mt19937& random, const State& now) {
    const std::uint32_t size = now.tree.at(kFile).bytes.size();
    const std::uint32_t position = random() % (size + 1);
    if (random() % 8 == 0) {
        return {"Create", creating("AB:" + std::to_string(now.tree.size())), position};
    }
    if (size > 3000) return {"Truncate", truncatingTo(position / 2), position};
    return {"Write", writing(1 + random() % 1500), position};
}

// Whatever a recovery overlooks stays on the flash here, where a later one can trip over it.
TEST(PowerCut, OneAfterAnotherOnTheSamePartition) {
    for (const unsigned pageSize : kPageSizes) {
        std::mt19937 random(pageSize);
        // Apart, so that the other cuts stay as they were.
        std::mt19937 headerTears(pageSize + 1);
        const auto randomCut = [&](std::size_t programs) {
            PowerCut cut{random() % programs};
            const bool tears = testingV3() || pageSize == 264;
            if (tears && random() % 2 == 0) cut.tornAt = random() % pageSize;
            if (!cut.tornAt && pageSize == 264 && headerTears() % 3 == 0) {
                cut.erasedHeader = 1 + headerTears() % 0x3F;
            }
            return cut;
        };
        Change first = changeNamed("Append");
        first.pages = 160;
        Trial trial(first, pageSize);
        for (int round = 0; round < 60 && !HasFailure(); ++round) {
            SCOPED_TRACE(Message() << "pages of " << pageSize << ", round " << round);
            if (round % 10 == 5 && pageSize > 264) {
                ASSERT_EQ(trial.fs.rig().wearOutAfter(1, 1 + random() % 20), Result::Ok);
            }
            trial.aimAt(randomChange(random, trial.state()));
            const bool reportedSuccess = trial.changeUntil(randomCut(trial.programs()));
            for (const std::size_t programs : {8, 400, 200}) {
                trial.recoverUntil(randomCut(programs));
            }
            ASSERT_EQ(trial.recover(), Result::Ok);
            trial.expectSound();
            const State found = trial.state();
            EXPECT_EQ(found,
                      reportedSuccess || found != trial.before() ? trial.after() : trial.before());
        }
    }
}

}  // namespace
}  // namespace crash

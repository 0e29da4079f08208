#include <gtest/gtest.h>

#include "fs/crash/Trial.h"

namespace crash {
namespace {

using namespace VTR;
using testing::Message;

// Read-only mounts included, no mount takes the partition for damaged, nor loses a commit.
void expectRecovered(Trial& trial, bool mustBeNew) {
    ASSERT_EQ(trial.recover(false), Result::Ok);
    EXPECT_TRUE(trial.fs.partition().descriptor()->hasFlag(CKPartitionDescriptor::kConsistent));
    ASSERT_EQ(trial.fs.unmount(), Result::Ok);
    ASSERT_EQ(trial.recover(), Result::Ok);
    trial.expectOldOrNew(mustBeNew);
}

TEST(HeaderTear, OfAnyBitOfASuperblockCostsNothingThatWasCommitted) {
    Trial trial(changeNamed("Append"), 264);
    const std::vector<std::size_t>& programs = trial.rootPrograms();
    ASSERT_EQ(programs.back(), trial.programs() - 1);
    for (const std::size_t program : programs) {
        for (unsigned bit = 0; bit < kUncheckedHeaderBits; ++bit) {
            const PowerCut cut = headerBitLeftSet(program, bit);
            SCOPED_TRACE(cut);
            trial.changeUntil(cut);
            expectRecovered(trial, program == programs.back());
            if (HasFailure()) return;
        }
    }
}

TEST(HeaderTear, OfAnyBitOfASuperblockInARecoveryCostsNothingThatWasCommitted) {
    Trial trial(changeNamed("Append"), 264);
    for (const std::size_t program : trial.rootPrograms()) {
        trial.changeUntil({program});
        const Trial::Snapshot interrupted = trial.snapshot();
        for (const std::size_t second : trial.rootProgramsOfRecovery()) {
            for (unsigned bit = 0; bit < kUncheckedHeaderBits; ++bit) {
                const PowerCut cut = headerBitLeftSet(second, bit);
                SCOPED_TRACE(Message()
                             << "program " << program << " dropped, in the recovery " << cut);
                trial.restore(interrupted);
                trial.recoverUntil(cut);
                ASSERT_TRUE(trial.fs.flash().lostPower());
                expectRecovered(trial, false);
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace crash

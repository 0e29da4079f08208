#include <gtest/gtest.h>

#include "fs/crash/Trial.h"

namespace crash {
namespace {

using namespace VTR;
using testing::Message;

// Where the close of the current root leaves its open bit set, the root reads as open, and a mount
// takes the transaction for open: it copies the current tables again at each mount, and the
// checker finds the transaction open, until the next change closes the root.
void expectCommitted(Trial& trial, bool mustBeNew, bool mayBeLeftOpen) {
    const Finding found = trial.fs.check();
    if (found != Finding::TransactionOpen || !mayBeLeftOpen) {
        trial.expectOldOrNew(mustBeNew);
        return;
    }
    const State state = trial.state();
    EXPECT_TRUE(state == trial.after() || (!mustBeNew && state == trial.before()));
    ASSERT_EQ(trial.fs.reboot(), Result::Ok) << "in a second mount";
    EXPECT_EQ(trial.state(), state) << "in a second mount";
    ASSERT_EQ(trial.fs.write(kOther, 0, support::randomBytes(10, 1)), Result::Ok);
    trial.expectSound();
}

// Read-only mounts included, no mount takes the partition for damaged, nor loses a commit.
TEST(HeaderTear, OfAnyBitOfARootCostsNothingThatWasCommitted) {
    Trial trial(changeNamed("Append"), 264);
    const std::vector<std::size_t>& programs = trial.rootPrograms();
    ASSERT_EQ(programs.back(), trial.programs() - 1);
    for (const std::size_t program : programs) {
        for (unsigned bit = 0; bit < kUncheckedHeaderBits; ++bit) {
            const PowerCut cut = headerBitLeftSet(program, bit);
            SCOPED_TRACE(cut);
            trial.changeUntil(cut);
            ASSERT_EQ(trial.recover(false), Result::Ok);
            EXPECT_TRUE(
                trial.fs.partition().descriptor()->hasFlag(CKPartitionDescriptor::kConsistent));
            ASSERT_EQ(trial.fs.unmount(), Result::Ok);
            ASSERT_EQ(trial.recover(), Result::Ok);
            // Only the close's state byte is left open by its first bit.
            const bool closes = program == programs.back();
            EXPECT_EQ(trial.fs.check() == Finding::TransactionOpen, closes && bit == 0);
            expectCommitted(trial, closes, closes && bit == 0);
            if (HasFailure()) return;
        }
    }
}

TEST(HeaderTear, OfAnyBitOfARootInARecoveryCostsNothingThatWasCommitted) {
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
                ASSERT_EQ(trial.recover(false), Result::Ok);
                ASSERT_EQ(trial.fs.unmount(), Result::Ok);
                ASSERT_EQ(trial.recover(), Result::Ok);
                expectCommitted(trial, false, bit == 0);
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
}  // namespace crash

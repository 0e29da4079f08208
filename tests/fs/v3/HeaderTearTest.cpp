#include <gtest/gtest.h>

#include "fs/SystemPage.h"
#include "fs/crash/Trial.h"

namespace crash {
namespace {

using namespace VTR;
using testing::Message;

// A program that a cut stops in front of a page's checksum may leave set any of the header bits
// that it was to clear, and only those. Each bit of a superblock's state, type, sequence and kind
// is tried in turn, on pages that hold one sector.
constexpr unsigned kHeaderBits = PageHeader::kUncheckedBytes * 8;

PowerCut bitLeftSet(std::size_t program, unsigned bit) {
    return {.programs = program, .headerBitsLeftSet = std::uint64_t{1} << bit};
}

// The programs of a mount that go to a page that holds a superblock.
std::vector<std::size_t> superblockProgramsOfRecovery(Trial& trial) {
    std::vector<std::size_t> programs;
    std::size_t count = 0;
    support::MemoryFlash& flash = trial.fs.flash();
    flash.failWhen([&](const support::MemoryFlash::Transfer& transfer) {
        if (!transfer.programs()) return false;
        if (SystemPage(flash.page(transfer.page).first<kPageBytes>()).is(SystemKind::Root)) {
            programs.push_back(count);
        }
        ++count;
        return false;
    });
    EXPECT_EQ(trial.recover(), Result::Ok);
    flash.stopFailing();
    return programs;
}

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
        for (unsigned bit = 0; bit < kHeaderBits; ++bit) {
            const PowerCut cut = bitLeftSet(program, bit);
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
        for (const std::size_t second : superblockProgramsOfRecovery(trial)) {
            for (unsigned bit = 0; bit < kHeaderBits; ++bit) {
                const PowerCut cut = bitLeftSet(second, bit);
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

#include <gtest/gtest.h>

#include "fs/crash/Trial.h"

namespace crash {
namespace {

using namespace VTR;
using support::MemoryFileSystem;
using testing::Message;

// Read-only mounts included, no mount takes the partition for damaged, nor loses a commit.
void expectRecovered(Trial& trial, bool mustBeNew) {
    ASSERT_EQ(trial.recover(false), Result::Ok);
    EXPECT_TRUE(trial.fs.partition().descriptor()->hasFlag(CKPartitionDescriptor::kConsistent));
    ASSERT_EQ(trial.fs.unmount(), Result::Ok);
    ASSERT_EQ(trial.recover(), Result::Ok);
    trial.expectOldOrNew(mustBeNew);
}

// From what the cut of the program numbered `first` left, the recovery meets a second cut.
void expectRecoveredFromASecondCut(Trial& trial, const Trial::Snapshot& interrupted,
                                   std::size_t first, const PowerCut& second) {
    SCOPED_TRACE(Message() << "program " << first << " dropped, in the recovery " << second);
    trial.restore(interrupted);
    trial.recoverUntil(second);
    ASSERT_TRUE(trial.fs.flash().lostPower());
    expectRecovered(trial, false);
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
                expectRecoveredFromASecondCut(trial, interrupted, program,
                                              headerBitLeftSet(second, bit));
                if (HasFailure()) return;
            }
        }
    }
}

// Files of equal content make equal pages, emptied index pages and the data pages of files of
// zeros among them.
struct EqualPages {
    std::uint8_t fill;
    std::uint32_t unitBytes;
    std::uint32_t fileBytes;
};

std::ostream& operator<<(std::ostream& out, const EqualPages& pages) {
    return out << "files of " << pages.fileBytes << " bytes 0x" << std::hex << int{pages.fill}
               << std::dec << " in units of " << pages.unitBytes;
}

// The freeing of another file's chain leaves the spare page with a copy of a page that others are
// like. The file whose chain is freed grows by turns with another, so that some of their units
// share pages.
Change freeingAmongEqualPages(const EqualPages& pages) {
    const Step prepare = [pages](MemoryFileSystem& fs) {
        const support::ByteVector content(pages.fileBytes, pages.fill);
        for (const std::string path : {"AB:1", "AB:2", "AB:3", "AB:gone"}) {
            RETURN_IF_FAILED(fs.create(path));
            RETURN_IF_FAILED(fs.write(path, 0, content));
        }
        const std::string beside = "AB:4";
        const std::uint32_t turn = pages.fileBytes / 4;
        for (const std::string& path : {beside, kDoomed}) RETURN_IF_FAILED(fs.create(path));
        for (std::uint32_t done = 0; done < pages.fileBytes; done += turn) {
            for (const std::string& path : {beside, kDoomed}) {
                RETURN_IF_FAILED(fs.write(path, done, ConstBytes(content).first(turn)));
            }
        }
        RETURN_IF_FAILED(freeChainOf(fs, "AB:gone"));
        return forbidReading("AB:gone");
    };
    return {.name = "FreeAChainAmongEqualPages",
            .run = [](MemoryFileSystem& fs, CKDiskFile&) { return freeChainOf(fs, kDoomed); },
            .position = 0,
            .prepare = prepare,
            .unitBytes = pages.unitBytes};
}

// The plain cut too, as the last turn.
PowerCut headerBitOrNoneLeftSet(std::size_t program, unsigned turn) {
    return turn < kUncheckedHeaderBits ? headerBitLeftSet(program, turn) : PowerCut{program};
}

class AmongEqualPages : public testing::TestWithParam<EqualPages> {};

// Each program of the change, with each header bit of its page left set in turn.
TEST_P(AmongEqualPages, ATornPageOfAFreedChainCostsNothingThatWasCommitted) {
    Trial trial(freeingAmongEqualPages(GetParam()), 264);
    for (std::size_t program = 0; program < trial.programs(); ++program) {
        for (unsigned turn = 0; turn <= kUncheckedHeaderBits; ++turn) {
            const PowerCut cut = headerBitOrNoneLeftSet(program, turn);
            SCOPED_TRACE(cut);
            trial.changeUntil(cut);
            expectRecovered(trial, false);
            if (HasFailure()) return;
        }
    }
}

// The recovery finishes the freeing and rebuilds the stacks, through the spare page as well. The
// first cut comes as the freeing begins, and as it ends.
TEST_P(AmongEqualPages, ATornPageOfTheRecoveryOfAFreedChainCostsNothingThatWasCommitted) {
    Trial trial(freeingAmongEqualPages(GetParam()), 264);
    const std::vector<std::size_t> chainPrograms = trial.programsAfterASpareCopy();
    ASSERT_GE(chainPrograms.size(), 3U);
    for (const std::size_t program : {chainPrograms.front(), chainPrograms.back()}) {
        trial.changeUntil({program});
        const Trial::Snapshot interrupted = trial.snapshot();
        const std::size_t programsOfRecovery = trial.programsOfRecovery();
        for (std::size_t second = 0; second < programsOfRecovery; ++second) {
            for (unsigned turn = 0; turn <= kUncheckedHeaderBits; ++turn) {
                expectRecoveredFromASecondCut(trial, interrupted, program,
                                              headerBitOrNoneLeftSet(second, turn));
                if (HasFailure()) return;
            }
        }
    }
}

// The restore of a torn page is itself a program that a cut can tear. The first cut comes as
// the freeing begins, half way and as it ends, and leaves its page with the type's bits set.
TEST(HeaderTear, OfARestoreFromTheSparePageCostsNothingThatWasCommitted) {
    Trial trial(freeingAmongEqualPages({0x00, 32, 512}), 264);
    const std::vector<std::size_t> chainPrograms = trial.programsAfterASpareCopy();
    ASSERT_GE(chainPrograms.size(), 3U);
    constexpr std::uint64_t kTypeBits = 0x0700;
    for (const std::size_t program :
         {chainPrograms.front(), chainPrograms[chainPrograms.size() / 2], chainPrograms.back()}) {
        trial.changeUntil({.programs = program, .headerBitsLeftSet = kTypeBits});
        const Trial::Snapshot interrupted = trial.snapshot();
        // Nothing else is written before it.
        const std::size_t restore = 0;
        std::optional<std::uint16_t> restored;
        trial.fs.flash().failWhen([&restored](const support::MemoryFlash::Transfer& transfer) {
            if (transfer.programs() && !restored) restored = transfer.page;
            return false;
        });
        ASSERT_EQ(trial.recover(), Result::Ok);
        trial.fs.flash().stopFailing();
        ASSERT_EQ(restored, trial.programmedPages()[program]);
        for (unsigned turn = 0; turn <= kUncheckedHeaderBits; ++turn) {
            expectRecoveredFromASecondCut(trial, interrupted, program,
                                          headerBitOrNoneLeftSet(restore, turn));
            if (HasFailure()) return;
        }
    }
}

// Some tears leave only what the end of the commit writes anew or gives back: the slot bits of a
// list link, of which only the page counts, or a data page of the chain taken for recycled, whose
// units the freeing gives back all the same. They need no copy from the spare page, and the mount
// finishes the commit without one. Other tears of the type leave what nothing vouches for.
TEST(HeaderTear, OfWhatTheFreeingWritesAnewNeedsNoSparePage) {
    Trial trial(freeingAmongEqualPages({0x00, 32, 512}), 264);
    constexpr unsigned kTypeBit = 9;
    unsigned recoveredFromTypeTears = 0;
    for (const std::size_t program : trial.programsAfterASpareCopy()) {
        for (const unsigned bit : {24U, 25U, 26U, kTypeBit}) {
            const PowerCut cut = headerBitLeftSet(program, bit);
            SCOPED_TRACE(cut);
            trial.changeUntil(cut);
            const std::uint16_t spare = trial.fs.partition().descriptor()->sparePage;
            std::ranges::fill(trial.fs.flash().page(spare), 0xFF);
            if (bit == kTypeBit) {
                const Trial::Snapshot torn = trial.snapshot();
                if (trial.recover() != Result::Ok) continue;
                ++recoveredFromTypeTears;
                trial.restore(torn);
            }
            expectRecovered(trial, false);
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(recoveredFromTypeTears, 0U);
}

INSTANTIATE_TEST_SUITE_P(HeaderTear, AmongEqualPages,
                         testing::Values(EqualPages{0x00, 32, 512}, EqualPages{0x00, 256, 512},
                                         EqualPages{0x5A, 32, 512}));

}  // namespace
}  // namespace crash
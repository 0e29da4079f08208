#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "disk/PageFormat.h"
#include "fs/crash/Change.h"

namespace crash {

inline constexpr unsigned kPageSizes[] = {264, 528, 1056};

// What a partition holds. The used count shows pages that belong to no file.
struct State {
    support::TreeContent tree;
    unsigned usedEighths = 0;

    bool operator==(const State&) const = default;
};

void PrintTo(const State& state, std::ostream* out);

// Lets so many page programs complete. The next is dropped, or torn behind its first bytes, or
// torn only in front of its checksums: the header bytes whose bits are set in `erasedHeader` stay
// erased, or the header bits set in `headerBitsLeftSet` (bit 8 i + b for bit b of byte i) stay
// set, and the rest lands.
struct PowerCut {
    std::size_t programs;
    std::optional<std::size_t> tornAt = std::nullopt;
    std::uint8_t erasedHeader = 0;
    std::uint64_t headerBitsLeftSet = 0;
};

std::ostream& operator<<(std::ostream& out, const PowerCut& cut);

// A program that a cut stops in front of a page's checksum may leave set any of the header bits
// that it was to clear, and only those.
inline constexpr unsigned kUncheckedHeaderBits = VTR::PageHeader::kUncheckedBytes * 8;

// A cut of the program numbered `program` that leaves only that header bit set.
PowerCut headerBitLeftSet(std::size_t program, unsigned bit);

// A partition of the version under test on which one change is made again and again, each time
// from the same flash content and with an empty cache.
class Trial {
public:
    using Snapshot = support::ByteVector;

    Trial(const Change& change, unsigned pageSize);

    // Takes the partition as it is now for the start, and makes the change once undisturbed.
    void aimAt(const Change& change);

    const State& before() const { return before_; }
    const State& after() const { return after_; }

    // What the undisturbed change asks of the flash.
    std::size_t programs() const { return programs_; }
    std::size_t transfers() const { return transfers_; }

    // Those of its programs that go to a flash page on which a root or superblock lies before or
    // after it.
    const std::vector<std::size_t>& rootPrograms() const { return rootPrograms_; }
    // The device page that each of them goes to.
    const std::vector<std::uint16_t>& programmedPages() const { return programmedPages_; }
    // Those of V3 that rewrite a page in use on a memory of 264-byte pages, each right after a
    // copy of it in the spare page.
    std::vector<std::size_t> programsAfterASpareCopy();

    // Returns to the start, with the partition mounted and the handle in its place.
    void rewind();
    Result change() { return change_.run(fs, file); }
    std::uint32_t startPosition() const { return change_.position; }

    // Rewinds, and answers whether the change reported success in spite of the cut.
    bool changeUntil(const PowerCut& cut);
    void plan(const PowerCut& cut);

    // Fails `count` transfers from the one numbered `first` on.
    void failTransfers(std::size_t first, std::size_t count);
    bool metFailure() const { return metFailure_; }

    // restore() leaves the power off.
    Snapshot snapshot();
    void restore(const Snapshot& snapshot);

    // Boots and mounts until the power goes again.
    void recoverUntil(const PowerCut& cut);

    // Boots and mounts, a second time after the two codes that ask for it.
    Result recover(bool writable = true);

    // Recovers undisturbed, and answers the numbers of its programs that go to a page that then
    // holds a root or superblock.
    std::vector<std::size_t> rootProgramsOfRecovery();
    // Recovers undisturbed, and answers how many programs that takes.
    std::size_t programsOfRecovery();

    State state();

    // The checker finds nothing, the partition is still marked consistent, and every buffer is
    // back.
    void expectSound();

    // The partition is sound, wholly old or wholly new, is found so by a second mount, and takes
    // another change.
    void expectOldOrNew(bool mustBeNew);

    support::MemoryFileSystem fs;
    VTR::CKDiskFile file;

private:
    Trial(const Change& change, const support::FileSystemSetup& setup);

    std::size_t bytesInUse_;
    Change change_;
    Snapshot start_;
    State before_;
    State after_;
    std::size_t programs_ = 0;
    std::size_t transfers_ = 0;
    std::vector<std::size_t> rootPrograms_;
    std::vector<std::uint16_t> programmedPages_;
    bool metFailure_ = false;
};

// Up to `most` numbers below `count`: the first and last ones, where the superblocks or roots are
// written, and an even spread between them that shifts with `phase`.
std::vector<std::size_t> spreadOver(std::size_t count, std::size_t most, std::size_t phase = 0);

bool testingV3();

// For tests that run once for each change.
class EachChange : public testing::TestWithParam<Change> {};

void PrintTo(const Change& change, std::ostream* out);

}  // namespace crash

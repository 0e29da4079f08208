/*
 * Makes one change to a file system in simulated flash again and again from one saved memory
 * image, disturbs it at a chosen transfer, and judges what a later mount finds. aimAt() saves the
 * image and runs the change once undisturbed to number its programs, and a PowerCut counts in
 * those numbers. Each cut try goes through rewind(), plan() and change(); then recover() boots
 * again and expectOldOrNew() compares the outcome with the states saved around the undisturbed
 * run. The numbers agree between runs because counting starts right after rewind() each time.
 */
#include "fs/crash/Trial.h"

#include <algorithm>
#include <set>

#include "fs/SystemPage.h"
#include "fs/Version.h"
#include "volume/CKDOS.h"

namespace crash {
namespace {

using namespace VTR;
using support::MemoryFileSystem;
using support::MemoryFlash;

support::FileSystemSetup setupFor(const Change& change, unsigned pageSize) {
    const VHQ::AT45Geometry& geometry = pageSize == 264   ? VHQ::kAT45DB081
                                        : pageSize == 528 ? VHQ::kAT45DB161
                                                          : VHQ::kAT45DB642;
    // change.pages counts pages of 264 bytes, so the partition keeps its size in bytes on each
    // device: 56 become 28 pages of 528 or 14 of 1056.
    const auto devicePages = static_cast<std::uint16_t>(change.pages * kPageBytes / pageSize);
    return {versionUnderTest(), geometry, devicePages, change.unitBytes};
}

// A refresh moves the partition's pages about within their flash sectors.
std::size_t bytesInUse(const MemoryFlash& flash, const support::FileSystemSetup& setup) {
    const std::uint8_t lastSector = flash.sectorOfPage(setup.firstPage + setup.devicePages - 1);
    return (flash.sectorLastPage(lastSector) + std::size_t{1}) * flash.pageSize();
}

// Several units can lie on one device page: unit 5 starts at byte 1320, which on pages of 1056 is
// page 1. The set holds such a page once.
void addPagesWithRoots(Bytes memory, unsigned pageSize, std::set<std::uint16_t>& pages) {
    for (std::size_t unit = 0; unit < memory.size() / kPageBytes; ++unit) {
        if (SystemPage(memory.subspan(unit * kPageBytes).first<kPageBytes>())
                .is(SystemKind::Root)) {
            pages.insert(unit * kPageBytes / pageSize);
        }
    }
}

}  // namespace

void PrintTo(const State& state, std::ostream* out) {
    for (const auto& [path, entry] : state.tree) {
        *out << path << " (rights " << int{entry.rights} << ", " << entry.bytes.size()
             << " bytes, CRC " << support::referenceXmodem(entry.bytes) << ") ";
    }
    *out << state.usedEighths << " eighths used";
}

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

std::ostream& operator<<(std::ostream& out, const PowerCut& cut) {
    out << "program " << cut.programs;
    // Tests the fields in the same order as plan(), so the text names the cut that is really made
    // when more than one field is set.
    if (cut.erasedHeader != 0) {
        return out << " torn in its headers, with erased bytes 0x" << std::hex
                   << int{cut.erasedHeader} << std::dec;
    }
    if (cut.headerBitsLeftSet != 0) {
        return out << " torn in its headers, with the bits 0x" << std::hex << cut.headerBitsLeftSet
                   << std::dec << " left set";
    }
    return cut.tornAt ? out << " torn at byte " << *cut.tornAt : out << " dropped";
}

Trial::Trial(const Change& change, unsigned pageSize) : Trial(change, setupFor(change, pageSize)) {}

// fs is declared before bytesInUse_, so its flash exists when the size is worked out. The steps
// use EXPECT, as a constructor cannot hold the fatal ASSERT.
Trial::Trial(const Change& change, const support::FileSystemSetup& setup)
    : fs(setup), bytesInUse_(bytesInUse(fs.flash(), setup)) {
    EXPECT_EQ(fs.formatAndMount(), Result::Ok);
    EXPECT_EQ(fs.create(kOther), Result::Ok);
    EXPECT_EQ(interleave(fs, kFile, 3, kFileBytes / 3, 50), Result::Ok);
    EXPECT_EQ(change.prepare ? change.prepare(fs) : Result::Ok, Result::Ok);
    aimAt(change);
}

void Trial::aimAt(const Change& next) {
    change_ = next;
    // The image comes before state(), which closes the handle and may forbid reading kDoomed;
    // neither belongs to the start.
    start_ = snapshot();
    before_ = state();

    rewind();
    programs_ = transfers_ = 0;
    programmedPages_.clear();
    // Answers false to each transfer, so it counts without failing any. It is set after rewind(),
    // whose own transfers must not shift the numbers.
    fs.flash().failWhen([&](const MemoryFlash::Transfer& transfer) {
        ++transfers_;
        if (transfer.programs()) {
            ++programs_;
            programmedPages_.push_back(transfer.page);
        }
        return false;
    });
    const Result changed = change();
    fs.flash().stopFailing();
    after_ = state();
    EXPECT_EQ(after_ != before_, changed == Result::Ok) << changed;

    std::set<std::uint16_t> rootPages;
    // Looks for roots in the image before the change and in the one after it, so a program counts
    // even if its page held a root in just one of them. The numbers come out ascending, as a
    // binary search over them needs.
    addPagesWithRoots(start_, fs.flash().pageSize(), rootPages);
    addPagesWithRoots(Bytes(fs.flash().memory()).first(bytesInUse_), fs.flash().pageSize(),
                      rootPages);
    rootPrograms_.clear();
    for (std::size_t program = 0; program < programmedPages_.size(); ++program) {
        if (rootPages.contains(programmedPages_[program])) rootPrograms_.push_back(program);
    }
}

std::vector<std::size_t> Trial::programsAfterASpareCopy() {
    const std::uint16_t spare = fs.partition().descriptor()->sparePage;
    std::vector<std::size_t> programs;
    // Starts at 1 because each program is judged by the one before it. With spare page 9 and
    // programs to pages 9, 4, 9, 5 the answer is 1 and 3.
    for (std::size_t program = 1; program < programmedPages_.size(); ++program) {
        if (programmedPages_[program - 1] == spare) programs.push_back(program);
    }
    return programs;
}

PowerCut headerBitLeftSet(std::size_t program, unsigned bit) {
    return {.programs = program, .headerBitsLeftSet = std::uint64_t{1} << bit};
}

std::vector<std::size_t> Trial::rootProgramsOfRecovery() {
    std::vector<std::size_t> programs;
    std::size_t count = 0;
    MemoryFlash& flash = fs.flash();
    // Runs on whatever the flash holds at the call, without rewinding. A number is noted before
    // the count goes up, so the first program is 0, as in a PowerCut.
    flash.failWhen([&](const MemoryFlash::Transfer& transfer) {
        if (!transfer.programs()) return false;
        if (SystemPage(flash.page(transfer.page).first<kPageBytes>()).is(SystemKind::Root)) {
            programs.push_back(count);
        }
        ++count;
        return false;
    });
    EXPECT_EQ(recover(), Result::Ok);
    flash.stopFailing();
    return programs;
}

std::size_t Trial::programsOfRecovery() {
    std::size_t count = 0;
    fs.flash().failWhen([&count](const MemoryFlash::Transfer& transfer) {
        count += transfer.programs() ? 1 : 0;
        return false;
    });
    EXPECT_EQ(recover(), Result::Ok);
    fs.flash().stopFailing();
    return count;
}

void Trial::rewind() {
    restore(start_);
    ASSERT_EQ(fs.reboot(), Result::Ok);
    ASSERT_EQ(MemoryFileSystem::open(file, kFile, OpenMode::Write), Result::Ok);
    ASSERT_EQ(fs.driver().seek(fs.partition(), file, change_.position), Result::Ok);
}

bool Trial::changeUntil(const PowerCut& cut) {
    rewind();
    plan(cut);
    return change() == Result::Ok;
}

void Trial::plan(const PowerCut& cut) {
    if (cut.erasedHeader != 0) {
        fs.flash().cutPowerInHeadersAfter(cut.programs, cut.erasedHeader);
        return;
    }
    if (cut.headerBitsLeftSet != 0) {
        fs.flash().cutPowerInHeaderBitsAfter(cut.programs, cut.headerBitsLeftSet);
        return;
    }
    fs.flash().cutPowerAfter(
        cut.programs, cut.tornAt ? MemoryFlash::Cut::Torn : MemoryFlash::Cut::Dropped, cut.tornAt);
}

void Trial::failTransfers(std::size_t first, std::size_t count) {
    metFailure_ = false;
    // The counter lives in the hook and starts at 0. With first 3 and count 2, transfers 3 and 4
    // fail. Comparing number - first cannot overflow as first + count could, even for a huge
    // count. metFailure_ stays true from transfer 3 on.
    fs.flash().failWhen([this, first, count, seen = std::size_t{0}](const auto&) mutable {
        const std::size_t number = seen++;
        metFailure_ = number >= first;
        return number >= first && number - first < count;
    });
}

Trial::Snapshot Trial::snapshot() {
    return support::copyOf(ConstBytes(fs.flash().memory()).first(bytesInUse_));
}

void Trial::restore(const Snapshot& snapshot) {
    fs.rig().powerOff();
    std::ranges::copy(snapshot, fs.flash().memory().begin());
}

void Trial::recoverUntil(const PowerCut& cut) {
    fs.rig().powerOff();
    // The cut is set before the boot, so programs made while mounting count from 0.
    plan(cut);
    if (!failed(fs.rig().mount())) static_cast<void>(fs.mount());
}

Result Trial::recover(bool writable) {
    RETURN_IF_FAILED(fs.rig().reboot());
    const Result first = fs.mount(writable);
    // These two codes ask for another mount. Its answer is final, even if it is one of them again.
    const bool again = first == Result::TransactionOpen || first == Result::CommitPending;
    return again ? fs.mount(writable) : first;
}

State Trial::state() {
    static_cast<void>(file.close());
    // Freeing a chain leaves its entry, which then leads nowhere.
    if (fs.read(kDoomed).error() == Result::Damaged) {
        EXPECT_EQ(forbidReading(kDoomed), Result::Ok);
    }
    const auto tree = fs.content();
    EXPECT_EQ(tree.error(), Result::Ok);
    return {tree.valueOr({}), fs.partition().descriptor()->usedEighths};
}

void Trial::expectSound() {
    EXPECT_EQ(fs.check(), Finding::Consistent);
    EXPECT_TRUE(fs.partition().descriptor()->hasFlag(CKPartitionDescriptor::kConsistent));
    EXPECT_EQ(CKDOS::instance().sharedPageBuffers().count(), 128U);
}

void Trial::expectOldOrNew(bool mustBeNew) {
    expectSound();
    State found = state();
    // A new tree must come with the new used count as well: new files with the old count match
    // neither state and fail here.
    ASSERT_EQ(found, mustBeNew || found.tree == after_.tree ? after_ : before_);
    // What the next change finds shows what the second mount found.
    ASSERT_EQ(fs.reboot(), Result::Ok) << "in a second mount";
    EXPECT_EQ(fs.partition().descriptor()->usedEighths, found.usedEighths) << "in a second mount";

    // A reference into the expected state, so the append below updates what the last comparison
    // expects. The partition is left changed; a further try has to restore or rewind first.
    support::ByteVector& other = found.tree.at(kOther).bytes;
    const support::ByteVector added = support::randomBytes(200, 1);
    ASSERT_EQ(fs.write(kOther, other.size(), added), Result::Ok);
    other.insert(other.end(), added.begin(), added.end());
    EXPECT_TRUE(state().tree == found.tree) << "after the next change";
    expectSound();
}

// The result is ascending. For 100 numbers and most 8, edge is 2 and stride 95 / 4 + 1 = 24, which
// gives 0, 1, 24, 48, 72, 96, 98, 99. Phase 1 moves the middle ones to 23, 47, 71, 95. The early
// return for most 0 also keeps the stride from dividing by zero.
std::vector<std::size_t> spreadOver(std::size_t count, std::size_t most, std::size_t phase) {
    if (most == 0) return {};
    const std::size_t edge = most / 4;
    const std::size_t stride = count <= most ? 1 : (count - 2 * edge - 1) / (most - 2 * edge) + 1;
    std::vector<std::size_t> chosen;
    for (std::size_t number = 0; number < count; ++number) {
        if (number < edge || count - number <= edge || (number + phase) % stride == 0) {
            chosen.push_back(number);
        }
    }
    return chosen;
}

bool testingV3() {
    return versionUnderTest() == kFileSystemV3;
}

INSTANTIATE_TEST_SUITE_P(Crash, EachChange, testing::ValuesIn(allChanges()),
                         testing::PrintToStringParamName());

}  // namespace crash

/*
 * Keeps images of a flash at rest and at many points of interrupted activities, and brings the
 * flash back to one of them, damaged if wanted. A moment stores only the pages that differ from
 * the resting memory, along with the blocks in use grouped by role. changedPages_ ties this
 * together: the transfer hook and blockToChange add to it, presentMoment copies the pages it
 * lists, and goTo restores them. A change that bypasses both would outlive goTo. keepRestingState
 * has to run before the other steps.
 */
#include "Specimen.h"

#include <algorithm>
#include <cstring>

namespace fuzz {
namespace {

using support::MemoryFlash;

// Nearly every field of the formats is a 16-bit word at an even offset.
constexpr std::size_t kWordBytes = sizeof(std::uint16_t);
constexpr std::uint16_t kErasedWord = 0xFFFF;

bool isErased(ConstBytes bytes) {
    // Comparing the bytes with themselves shifted by one shows that all equal the first. The block
    // must not be empty.
    return bytes.front() == VHQ::kErasedByte &&
           std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
}

// Tables have entries of 32 bytes, so this is the same field of an entry close by.
std::size_t pickSibling(Input& input, ConstBytes block, std::size_t at) {
    constexpr std::size_t kEntryBytes = 32;
    constexpr std::uint32_t kReach = 4;
    // Moves by -4 to +4 entries, or 128 bytes either way. A step below the start wraps to a huge
    // number, fails the test beneath and yields the old place: at 64, a draw of 0 gives 64 again.
    const std::size_t sibling = at + kEntryBytes * input.upTo(2 * kReach) - kEntryBytes * kReach;
    return sibling < block.size() ? sibling : at;
}

// Headers, trailers and counters lie at the two ends of a block. Between them, a word that is
// neither zero nor erased is likely to be in use.
std::size_t pickWord(Input& input, ConstBytes block) {
    constexpr std::size_t kWordsAtAnEnd = 5;
    // Offset 0 is always listed, so there is something to pick even in a block of zeros.
    std::vector<std::size_t> inUse = {0};
    for (std::size_t at = kWordBytes; at < block.size(); at += kWordBytes) {
        const std::uint16_t word = loadBig16(block, at);
        if (word != 0 && word != kErasedWord) inUse.push_back(at);
    }
    switch (input.upTo(7)) {
        case 0:
        case 1: return kWordBytes * input.upTo(kWordsAtAnEnd - 1);
        // Counts back from the end: a draw of 0 gives the last word.
        case 2: return block.size() - kWordBytes * (1 + input.upTo(kWordsAtAnEnd - 1));
        case 3: return kWordBytes * input.upTo(block.size() / kWordBytes - 1);
        case 4:
        case 5: return pickSibling(input, block, input.pick(inUse));
        default: return input.pick(inUse);
    }
}

// Values that pass a test of their range get further than arbitrary ones.
std::uint16_t pickValue(Input& input, std::uint16_t old) {
    constexpr std::uint16_t kEdges[] = {0, 1, 0x7FFF, 0x8000, 0xFFF8, kErasedWord};
    // To a neighbouring slot, to a neighbouring page, and a little further.
    constexpr int kSteps[] = {-32, -16, -8, -3, -2, -1, 1, 2, 3, 8, 16, 32};
    constexpr std::uint32_t kSmall = 2047;
    switch (input.upTo(7)) {
        case 0: return input.pick(kEdges);
        case 1: return input.upTo(UINT16_MAX);
        // The shift binds tighter than the exclusive or, so this flips a single bit.
        case 2: return old ^ 1U << input.upTo(15);
        case 3: return input.upTo(UINT8_MAX);
        case 4: return input.upTo(kSmall);
        // Wraps around at 16 bits: 1 with a step of -2 becomes 0xFFFF.
        default: return old + input.pick(kSteps);
    }
}

void corrupt(Input& input, Bytes block, ConstBytes other) {
    const std::size_t at = pickWord(input, block);
    // The last place where four bytes still fit, since the word picked may be the final two.
    const std::size_t lastLongField = block.size() - sizeof(std::uint32_t);
    switch (input.upTo(15)) {
        // Both may be the same block, which memmove allows.
        case 0: std::memmove(block.data(), other.data(), block.size()); break;
        case 1: std::ranges::fill(block.subspan(at), VHQ::kErasedByte); break;
        // Negating the unsigned draw gives 0, 0xFFFFFFFF or 0xFFFFFFFE.
        case 2: storeLittle32(block, std::min(at, lastLongField), -input.upTo(2)); break;
        case 3: storeBig16(block, at, loadBig16(other, at)); break;
        case 4: storeBig16(block, at, loadBig16(other, pickWord(input, other))); break;
        case 5:
        case 6:
        case 7: storeBig16(block, at, loadBig16(block, pickSibling(input, block, at))); break;
        case 8:
        case 9: storeLittle16(block, at, pickValue(input, loadLittle16(block, at))); break;
        default: storeBig16(block, at, pickValue(input, loadBig16(block, at)));
    }
}

}  // namespace

void Specimen::goToDamagedMoment(Input& input) {
    // Picking needs at least one interruption, so keepInterruptionsOf must have run before.
    goTo(input.oneIn(2) ? input.pick(interruptions_) : rest_);
    for (std::uint32_t blows = 1 + input.upTo(3); blows > 0; --blows) damage(input);
}

void Specimen::damage(Input& input) {
    // The role is drawn before the block, so a role with a single block is hit as often as one
    // with a hundred. The roles are those of the kept moment and do not follow later damage.
    const auto& peers = input.pick(moment_->blocksByRole).second;
    const std::uint16_t victim = input.pick(peers);
    const auto& others = input.oneIn(4) ? input.pick(moment_->blocksByRole).second : peers;
    const std::uint16_t other = input.pick(others);
    corrupt(input, blockToChange(victim), block(other));
    // Seven times in eight the checksum is renewed, so the damage gets past it to the code behind.
    // Otherwise the stale one stays.
    if (!input.oneIn(8)) seal(victim);
}

void Specimen::keepRestingState() {
    // Anything still written while powering off belongs to the resting state, so the copy is taken
    // afterwards.
    powerOff();
    restingMemory_ = flash().memory();
    changedPages_.reserve(flash().pageCount());
    rest_ = presentMoment();
    flash().failWhen([this](const MemoryFlash::Transfer& transfer) {
        if (transfer.programs()) noteChange(transfer.page);
        // The hook only takes notes; false lets the transfer go ahead.
        return false;
    });
}

void Specimen::keepInterruptionsOf(const std::function<void()>& activity) {
    const auto runUntil = [&](std::size_t programs, MemoryFlash::Cut cut) {
        goTo(rest_);
        powerOn();
        // Reset after powering on, so the count covers just the activity and the powering off.
        flash().resetCounters();
        flash().cutPowerAfter(programs, cut);
        activity();
        powerOff();
        return flash().counters().programs();
    };
    // The states of a commit follow each other closely at the two ends.
    constexpr std::size_t kDenseEnd = 8;
    constexpr std::size_t kCutsBetween = 8;
    // A limit that is never reached, to measure how many programs the whole activity takes.
    const std::size_t total = runUntil(SIZE_MAX, MemoryFlash::Cut::Dropped);
    expect(total > 0, "an activity to be interrupted writes something");
    for (std::size_t programs = 0; programs <= total; ++programs) {
        const bool nearAnEnd = std::min(programs, total - programs) < kDenseEnd;
        // With a total of 100, this keeps 0 to 7, 93 to 100 and each multiple of 12 between them.
        // A total below 8 would make the divisor zero, but then every point is near an end and the
        // division is not reached.
        if (!nearAnEnd && programs % (total / kCutsBetween) != 0) continue;
        for (const auto cut : {MemoryFlash::Cut::Dropped, MemoryFlash::Cut::Torn}) {
            runUntil(programs, cut);
            // Growing the vector may move its moments. moment_ stays valid because runUntil leaves
            // it pointing at rest_.
            interruptions_.push_back(presentMoment());
        }
    }
}

Bytes Specimen::block(std::uint16_t number) {
    return Bytes(flash().memory()).subspan(number * blockBytes_, blockBytes_);
}

Bytes Specimen::blockToChange(std::uint16_t number) {
    // Several blocks may share a flash page: with two to a page, blocks 6 and 7 both note page 3.
    noteChange(number * blockBytes_ / flash().pageSize());
    return block(number);
}

void Specimen::noteChange(std::uint16_t page) {
    // Keeps the list sorted and free of duplicates, so it never outgrows the page count reserved
    // for it.
    const auto place = std::ranges::lower_bound(changedPages_, page);
    if (place == changedPages_.end() || *place != page) changedPages_.insert(place, page);
}

Specimen::Moment Specimen::presentMoment() {
    Moment moment;
    for (const std::uint16_t page : changedPages_) {
        moment.changes[page] = support::copyOf(flash().page(page));
    }
    for (std::uint16_t number = 0; number < blocks_; ++number) {
        // Erased blocks get no role and are never picked, and every role listed has at least one
        // block.
        if (!isErased(block(number))) moment.blocksByRole[roleOf(number)].push_back(number);
    }
    return moment;
}

void Specimen::goTo(const Moment& moment) {
    const std::size_t pageBytes = flash().pageSize();
    for (const std::uint16_t page : changedPages_) {
        std::memcpy(flash().page(page).data(), &restingMemory_[page * pageBytes], pageBytes);
    }
    changedPages_.clear();
    for (const auto& [page, content] : moment.changes) {
        std::memcpy(flash().page(page).data(), content.data(), pageBytes);
        // Appending keeps the list sorted only because the changes come in ascending page order.
        changedPages_.push_back(page);
    }
    // Only the address is kept, so the moment has to outlive its use by damage.
    moment_ = &moment;
}

}  // namespace fuzz

/*
 * Emulates a paged flash on a byte vector. Each transfer passes admit(), which checks power, open
 * state, bounds and the test's own failure rule and sets the status. Writes of either kind then go
 * through program(), where a planned power cut strikes, and the counters rise only after success.
 * Once power is lost, transfers fail until restorePower(), while page() and unit() still reach the
 * memory directly.
 */
#include "support/MemoryFlash.h"

#include <algorithm>
#include <utility>

namespace support {

MemoryFlash::MemoryFlash(const VHQ::AT45Geometry& geometry)
    : memory_(geometry.memoryBytes(), VHQ::kErasedByte) {
    MemoryFlash::detectGeometry();
}

Bytes MemoryFlash::page(std::uint16_t number) {
    return Bytes(memory_).subspan(std::size_t{number} * pageSize(), pageSize());
}

// Units are numbered through the whole memory, not within a page.
Bytes MemoryFlash::unit(std::uint16_t number) {
    return Bytes(memory_).subspan(std::size_t{number} * VHQ::kUnitBytes, VHQ::kUnitBytes);
}

void MemoryFlash::failWhen(std::function<bool(const Transfer&)> fails, Result status) {
    fails_ = std::move(fails);
    failureStatus_ = status;
}

void MemoryFlash::cutPowerAfter(std::size_t programs, Cut cut,
                                std::optional<std::size_t> headBytes) {
    // By default a 264-byte page keeps its first 99 bytes, a 1056-byte page 396.
    plannedCut_ = PlannedCut{programs, cut, headBytes.value_or(pageSize() * 3 / 8)};
}

void MemoryFlash::cutPowerInHeadersAfter(std::size_t programs, std::uint8_t erasedBytes) {
    std::uint64_t bits = 0;
    for (unsigned byte = 0; byte < sizeof bits; ++byte) {
        // Spreads each bit to a whole byte: 0x05 selects bytes 0 and 2. The widening comes before
        // the shift, which reaches 56 bits for byte 7.
        if ((erasedBytes >> byte & 1U) != 0) bits |= std::uint64_t{VHQ::kErasedByte} << 8 * byte;
    }
    cutPowerInHeaderBitsAfter(programs, bits);
}

void MemoryFlash::cutPowerInHeaderBitsAfter(std::size_t programs, std::uint64_t bitsLeftSet) {
    plannedCut_ = PlannedCut{programs, Cut::HeaderTorn, 0, bitsLeftSet};
}

void MemoryFlash::restorePower() {
    plannedCut_.reset();
    lostPower_ = false;
    // The page buffer loses its content with the power, while the memory keeps what the cut left.
    // The open state and the failure rule stay as they were.
    std::ranges::fill(pageBuffer(), VHQ::kErasedByte);
    setStatus(Result::Ok);
}

bool MemoryFlash::open() {
    // Opening an open memory answers false and leaves it open.
    return !std::exchange(open_, true);
}

bool MemoryFlash::close() {
    open_ = false;
    return true;
}

bool MemoryFlash::readPage(std::uint16_t number, std::uint16_t offset, Bytes buffer) {
    if (!admit({Operation::Read, number, offset, buffer.size()})) return false;
    std::ranges::copy(page(number).subspan(offset, buffer.size()), buffer.begin());
    ++(buffer.size() == pageSize() ? counters_.wholeReads : counters_.partReads);
    return true;
}

bool MemoryFlash::writePage(std::uint16_t number, std::uint16_t offset, ConstBytes data) {
    if (!admit({Operation::Write, number, offset, data.size()})) return false;
    // Only the given bytes change in the buffer, yet all of it is programmed. The rest of the page
    // therefore becomes whatever the buffer held before.
    std::ranges::copy(data, pageBuffer().begin() + offset);
    if (!program(number, pageBuffer())) return false;
    ++counters_.writes;
    return true;
}

bool MemoryFlash::fetchPage(std::uint16_t number, Bytes content) {
    if (!admit({Operation::Fetch, number, 0, content.size()})) return false;
    std::ranges::copy(page(number), content.begin());
    ++counters_.fetches;
    return true;
}

bool MemoryFlash::programPage(std::uint16_t number, ConstBytes content) {
    if (!admit({Operation::Program, number, 0, content.size()})) return false;
    if (!program(number, content)) return false;
    ++counters_.bufferPrograms;
    return true;
}

bool MemoryFlash::admit(const Transfer& transfer) {
    if (lostPower_ || !open_) {
        setStatus(Result::MediumError);
        return false;
    }
    if (transfer.page >= pageCount() || transfer.offset + transfer.length > pageSize()) {
        setStatus(Result::OutOfRange);
        return false;
    }
    // The rule is asked only about transfers that could otherwise succeed. With the default status
    // of Ok, a failed one shows only in the false result.
    const bool fails = fails_ && fails_(transfer);
    setStatus(fails ? failureStatus_ : Result::Ok);
    return !fails;
}

bool MemoryFlash::program(std::uint16_t number, ConstBytes content) {
    // With two programs left, the tests see 2, 1 and then 0, so the third program is cut. The
    // count wraps at that point, but admit() lets nothing through until the plan is reset.
    if (!plannedCut_ || plannedCut_->programsLeft-- > 0) {
        std::ranges::copy(content, page(number).begin());
        return true;
    }
    // Cut::Dropped matches neither branch, which leaves the old page untouched.
    if (plannedCut_->cut == Cut::Torn) {
        std::ranges::fill(page(number), VHQ::kErasedByte);
        std::ranges::copy(content.first(plannedCut_->headBytes), page(number).begin());
    }
    if (plannedCut_->cut == Cut::HeaderTorn) {
        std::ranges::copy(content, page(number).begin());
        leaveHeaderBitsSet(number, plannedCut_->headerBitsLeftSet);
    }
    lostPower_ = true;
    setStatus(Result::MediumError);
    return false;
}

void MemoryFlash::leaveHeaderBitsSet(std::uint16_t number, std::uint64_t bits) {
    const Bytes programmed = page(number);
    for (std::size_t start = 0; start < programmed.size(); start += VHQ::kUnitBytes) {
        for (unsigned byte = 0; byte < sizeof bits; ++byte) {
            // OR can only set bits: a mask of 0x0F turns a programmed 0x30 into 0x3F. The lowest
            // byte of the mask belongs to the first byte of each unit.
            programmed[start + byte] |= static_cast<std::uint8_t>(bits >> 8 * byte);
        }
    }
}

}  // namespace support

#pragma once

#include <cstdint>

#include "CKPCErrorManager.h"

inline constexpr std::uint16_t kFlatRingPages = 256;
inline constexpr std::uint16_t kFlatLinearPages = 768;
inline constexpr std::uint8_t kFlatDirectoryRing = 7;

// A page of a FLAT volume, or none. The first 768 pages are linear and follow each other in plain
// order. Every later page lies in a ring of 256, whose last page is followed by its first.
class FlatPageAddress {
public:
    constexpr FlatPageAddress() = default;
    constexpr explicit FlatPageAddress(std::uint16_t stored) : stored_(stored) {}

    // As a format holds it, none included.
    constexpr std::uint16_t stored() const { return stored_; }

    constexpr bool isNone() const { return stored_ == kNone; }
    constexpr bool isLinear() const { return stored_ < kFlatLinearPages; }
    constexpr std::uint8_t ring() const { return stored_ / kFlatRingPages; }
    constexpr std::uint8_t indexInRing() const { return stored_ % kFlatRingPages; }

    // Does not watch the end of the linear area.
    constexpr FlatPageAddress advancedBy(std::uint32_t pages) const {
        if (isLinear()) return FlatPageAddress(stored_ + pages);
        return FlatPageAddress(ring() * kFlatRingPages + (indexInRing() + pages) % kFlatRingPages);
    }

    constexpr bool operator==(const FlatPageAddress&) const = default;

private:
    static constexpr std::uint16_t kNone = 0xFFFF;

    std::uint16_t stored_ = kNone;
};

// The device's page number.
constexpr std::uint16_t flatAddressValue(FlatPageAddress address) {
    CKPCErrorManager::require(!address.isNone());
    return address.stored();
}

// For two pages of one ring, or two linear pages.
constexpr bool flatAddressDiffers(FlatPageAddress a, FlatPageAddress b) {
    CKPCErrorManager::require(a.isLinear() ? b.isLinear() : a.ring() == b.ring());
    return a != b;
}

// Advances the address and answers it. The last linear page has no successor.
constexpr FlatPageAddress flatNextAddress(FlatPageAddress& address) {
    CKPCErrorManager::require(address.stored() != kFlatLinearPages - 1);
    return address = address.advancedBy(1);
}

constexpr FlatPageAddress flatRingAddress(std::uint8_t ring) {
    return FlatPageAddress(ring * kFlatRingPages);
}

// The first page behind the ring, which may lie beyond the page numbers.
constexpr std::uint32_t flatRingEnd(std::uint8_t ring) {
    return (ring + 1U) * kFlatRingPages;
}

constexpr FlatPageAddress flatDirectoryAddress(std::uint16_t index) {
    CKPCErrorManager::require(index < kFlatRingPages);
    return flatRingAddress(kFlatDirectoryRing).advancedBy(index);
}

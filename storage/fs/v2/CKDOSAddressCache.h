#pragma once

#include <array>
#include <optional>

#include "fs/v2/CKAddressPairList.h"

namespace VTR {

// Remembers where logical pages lie. Each has one possible entry, which the latest put() takes.
class CKDOSAddressCache {
public:
    std::optional<std::uint16_t> get(std::uint16_t logical) const {
        const CKAddressPair& entry = entries_[logical % kEntries];
        if (logical == CKAddressPair::kEmpty || entry.first != logical) return std::nullopt;
        return entry.second;
    }

    void put(std::uint16_t logical, std::uint16_t physical) {
        if (logical != CKAddressPair::kEmpty) entries_[logical % kEntries] = {logical, physical};
    }

private:
    static constexpr unsigned kEntries = 64;

    std::array<CKAddressPair, kEntries> entries_;
};

}  // namespace VTR

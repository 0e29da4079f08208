#pragma once

#include <array>
#include <cstdint>

#include "FlatPage.h"
#include "FlatPageAddress.h"
#include "Result.h"

// The quarters of data pages that were read last. It holds only quarters that passed their CRC.
class FlatReadCache {
public:
    constexpr FlatReadCache() { clear(); }

    constexpr void clear() {
        for (std::uint16_t slot = 0; slot < kSlots; ++slot) entries_[slot] = {kEmpty, slot};
    }

    // A quarter's payload, from the device unless it is cached. Valid until the next call.
    Expected<ConstBytes> payload(FlatPageAddress page, std::uint32_t quarter);

private:
    static constexpr std::uint16_t kSlots = 13;
    static constexpr std::int16_t kEmpty = -1;

    struct Entry {
        std::int16_t key;
        std::uint16_t slot;
    };

    // The most recently used comes first.
    std::array<Entry, kSlots> entries_{};
    std::array<std::array<std::uint8_t, FlatDataPage::kCheckedQuarterBytes>, kSlots> slots_{};
};

// The process has one cache.
void flatInitReadCache();
void flatEmptyReadCache();

// Fills `destination` from byte `offset` of the content that starts at page `first`. Keeping
// within the entry's size is the caller's business.
Result flatRead(FlatPageAddress first, std::uint32_t offset, Bytes destination);

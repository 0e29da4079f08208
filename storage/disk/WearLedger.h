#pragma once

#include <array>
#include <cstdint>

#include "disk/AT45Mapping.h"

namespace VTR {

// One number for each flash sector but the first, as a boot record keeps them. Flash sector 0
// reads as 0 and cannot be set.
class FlashSectorTable {
public:
    std::uint16_t of(std::uint8_t flashSector) const { return values_[indexOf(flashSector)]; }
    void set(std::uint8_t flashSector, std::uint16_t value);

    void load(ConstBytes record, std::size_t at);
    void store(Bytes record, std::size_t at) const;

private:
    static std::size_t indexOf(std::uint8_t flashSector) {
        CKPCErrorManager::require(flashSector <= kLastFlashSector);
        return flashSector;
    }

    std::array<std::uint16_t, kLastFlashSector + 1> values_{};
};

// The flash sector under refresh, and the page whose turn it is.
struct RefreshCursor {
    static RefreshCursor atStartOf(const IKDataStorage& device, std::uint8_t flashSector);

    bool isIdle() const { return flashSector == kNoFlashSector; }
    bool isPastEnd() const { return current > last; }

    std::uint16_t first = 0;
    std::uint16_t last = 0;
    std::uint16_t current = 0;
    std::uint8_t flashSector = kNoFlashSector;
};

// Programming a page disturbs the others of its flash sector, so after a number of writes all of
// them must be programmed anew. This is the account of those writes and of the refreshes owed.
// The count of flash sector 0 is the boot sequence, and that sector is never marked as pending.
struct WearLedger {
    static constexpr std::uint16_t kWriteLimit = 9499;

    void incrementCount(std::uint8_t flashSector);
    void decrementCount(std::uint8_t flashSector);
    void resetCount(std::uint8_t flashSector) { writeCounts.set(flashSector, 0); }
    bool isOverLimit(std::uint8_t flashSector, std::uint16_t bootSequence) const;

    void markPending(std::uint8_t flashSector) { pendingRefresh |= bitOf(flashSector); }
    void clearPending(std::uint8_t flashSector) { pendingRefresh &= ~bitOf(flashSector); }
    bool hasPending() const { return pendingRefresh != 0; }
    bool isPending(std::uint8_t flashSector) const {
        return (pendingRefresh & bitOf(flashSector)) != 0;
    }

    // The lowest one, or kNoFlashSector.
    std::uint8_t nextPending() const;

    // Leaves out the last flash sector, which only a write to it marks.
    void markAllOverLimit(const IKDataStorage& device);

    // Whether the refreshes have to be finished before this flash sector is used.
    bool holdsUp(std::uint8_t flashSector) const {
        return hasPending() && refreshCursor.flashSector == flashSector;
    }

    // Settles the account of the flash sector under refresh, and leaves the cursor idle.
    void endRefresh();

    FlashSectorTable writeCounts;
    RefreshCursor refreshCursor;
    std::uint32_t pendingRefresh = 0;

private:
    static std::uint32_t bitOf(std::uint8_t flashSector);
};

}  // namespace VTR

#include "disk/WearLedger.h"

#include <bit>

namespace VTR {

void FlashSectorTable::set(std::uint8_t flashSector, std::uint16_t value) {
    if (flashSector != kBootFlashSector) values_[indexOf(flashSector)] = value;
}

void FlashSectorTable::load(ConstBytes record, std::size_t at) {
    for (std::uint16_t& value : std::span(values_).subspan<1>()) {
        value = loadLittle16(record, at);
        at += sizeof value;
    }
}

void FlashSectorTable::store(Bytes record, std::size_t at) const {
    for (const std::uint16_t value : std::span(values_).subspan<1>()) {
        storeLittle16(record, at, value);
        at += sizeof value;
    }
}

RefreshCursor RefreshCursor::atStartOf(const IKDataStorage& device, std::uint8_t flashSector) {
    if (!hasFlashSector(device, flashSector)) return {};
    const std::uint16_t first = device.sectorFirstPage(flashSector);
    return {first, device.sectorLastPage(flashSector), first, flashSector};
}

void WearLedger::incrementCount(std::uint8_t flashSector) {
    writeCounts.set(flashSector, writeCounts.of(flashSector) + 1);
}

void WearLedger::decrementCount(std::uint8_t flashSector) {
    writeCounts.set(flashSector, writeCounts.of(flashSector) - 1);
}

bool WearLedger::isOverLimit(std::uint8_t flashSector, std::uint16_t bootSequence) const {
    const bool isBoot = flashSector == kBootFlashSector;
    return (isBoot ? bootSequence : writeCounts.of(flashSector)) > kWriteLimit;
}

std::uint8_t WearLedger::nextPending() const {
    return hasPending() ? std::countr_zero(pendingRefresh) + 1 : kNoFlashSector;
}

void WearLedger::markAllOverLimit(const IKDataStorage& device) {
    for (std::uint8_t flashSector = 1; flashSector < kLastFlashSector; ++flashSector) {
        if (writeCounts.of(flashSector) > kWriteLimit && hasFlashSector(device, flashSector)) {
            markPending(flashSector);
        }
    }
}

void WearLedger::endRefresh() {
    resetCount(refreshCursor.flashSector);
    clearPending(refreshCursor.flashSector);
    refreshCursor = {};
}

std::uint32_t WearLedger::bitOf(std::uint8_t flashSector) {
    CKPCErrorManager::require(flashSector <= kLastFlashSector);
    return flashSector == kBootFlashSector ? 0 : 1U << (flashSector - 1);
}

}  // namespace VTR

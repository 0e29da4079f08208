#include "FlatPage.h"

#include <algorithm>
#include <cstring>

#include "CKPCErrorManager.h"
#include "Crc16.h"

namespace {

constexpr std::uint32_t kQuarters = FlatDataPage::kQuarters;
constexpr std::uint32_t kQuarterPayloadBytes = FlatDataPage::kQuarterPayloadBytes;

// What follows the payload and its CRC in a stored quarter. The last quarter has the page's type
// and CRC where the others have the sequence.
constexpr std::size_t kQuarterFiller = 258;
constexpr std::size_t kQuarterSequence = 260;
constexpr std::uint16_t kFillerValue = 0xFFFF;

std::size_t crcOffset(ConstBytes bytes) {
    CKPCErrorManager::require(bytes.size() >= kFlatCrcBytes);
    return bytes.size() - kFlatCrcBytes;
}

std::uint16_t computeCrc(ConstBytes bytes) {
    return crc16Modbus(bytes.first(crcOffset(bytes)), kModbusInit);
}

void clearAs(FlatPageBytes page, FlatPageType type) {
    flatClearPage(page);
    FlatPageTrailer::setType(page, type);
}

Bytes storedQuarter(FlatPageBytes page, std::uint32_t quarter) {
    return page.subspan(FlatDataPage::quarterOffset(quarter), VHQ::kUnitBytes);
}

Bytes quarterInMemory(FlatPageBytes page, std::uint32_t quarter) {
    return page.subspan(quarter * kQuarterPayloadBytes, kQuarterPayloadBytes);
}

void movePayload(ConstBytes from, Bytes to) {
    std::memmove(to.data(), from.data(), kQuarterPayloadBytes);
}

}  // namespace

void flatSeal(Bytes bytes) {
    storeLittle16(bytes, crcOffset(bytes), computeCrc(bytes));
}

bool flatIsSealed(ConstBytes bytes, std::uint16_t fixedChecksum) {
    const std::uint16_t stored = loadLittle16(bytes, crcOffset(bytes));
    return stored == fixedChecksum || stored == computeCrc(bytes);
}

bool flatIsErased(ConstFlatPageBytes page) {
    return std::ranges::all_of(page, [](std::uint8_t byte) { return byte == VHQ::kErasedByte; });
}

void flatClearPage(FlatPageBytes page) {
    std::memset(page.data(), VHQ::kErasedByte, page.size());
}

void flatClearDataPage(FlatPageBytes page) {
    clearAs(page, FlatPageType::DataInMemory);
}

void flatClearStoredDataPage(FlatPageBytes page) {
    clearAs(page, FlatPageType::DataStored);
}

void flatClearDirectoryPage(FlatPageBytes page) {
    clearAs(page, FlatPageType::Directory);
}

void flatClearRecordPage(FlatPageBytes page) {
    clearAs(page, FlatPageType::Record);
}

void flatDataPageToFlash(FlatPageBytes page) {
    const std::uint32_t sequence = FlatPageTrailer::sequence(page);
    // From the back, so that no payload is overwritten before it has moved.
    for (std::uint32_t quarter = kQuarters; quarter-- > 0;) {
        const Bytes stored = storedQuarter(page, quarter);
        movePayload(quarterInMemory(page, quarter), stored);
        flatSeal(stored.first(FlatDataPage::kCheckedQuarterBytes));
        storeLittle16(stored, kQuarterFiller, kFillerValue);
        if (quarter != kQuarters - 1) storeLittle32(stored, kQuarterSequence, sequence);
    }
    FlatPageTrailer::setType(page, FlatPageType::DataStored);
}

void flatDataPageFromFlash(FlatPageBytes page) {
    const std::uint32_t sequence = loadLittle32(storedQuarter(page, 0), kQuarterSequence);
    for (std::uint32_t quarter = 1; quarter < kQuarters; ++quarter) {
        movePayload(storedQuarter(page, quarter), quarterInMemory(page, quarter));
    }
    FlatPageTrailer::setSequence(page, sequence);
    FlatPageTrailer::setType(page, FlatPageType::DataInMemory);
}

#include "FlatDirEntry.h"

#include <algorithm>

#include "Arithmetic.h"
#include "FlatNameField.h"
#include "FlatPage.h"

bool FlatDirEntry::isFree() const {
    return nameField().front() == VHQ::kErasedByte;
}

std::uint32_t FlatDirEntry::size() const {
    return loadLittle16(bytes_, kSizeLow) | std::uint32_t{bytes_[kSizeHigh]} << 16;
}

void FlatDirEntry::setSize(std::uint32_t size) {
    storeLittle16(bytes_, kSizeLow, static_cast<std::uint16_t>(size));
    bytes_[kSizeHigh] = static_cast<std::uint8_t>(size >> 16);
}

std::uint32_t FlatDirEntry::pageCount() const {
    return divideRoundingUp(size(), FlatDataPage::kPayloadBytes);
}

bool FlatDirEntry::isSound(std::uint32_t volumeEnd) const {
    const FlatPageAddress first = firstPage();
    if (first.isLinear()) {
        const std::uint32_t end = std::min<std::uint32_t>(kFlatLinearPages, volumeEnd);
        return first.stored() < end && first.stored() + pageCount() <= end;
    }
    return first.ring() != kFlatDirectoryRing && flatRingEnd(first.ring()) <= volumeEnd &&
           pageCount() <= kFlatRingPages;
}

bool FlatDirEntry::reachesInto(std::uint8_t ring) const {
    const FlatPageAddress first = firstPage();
    if (!first.isLinear()) return first.ring() == ring;
    const std::uint32_t ringStart = flatRingAddress(ring).stored();
    return first.stored() < flatRingEnd(ring) && first.stored() + pageCount() > ringStart;
}

void flatClearEntry(FlatDirEntry& entry) {
    entry.bytes_.fill(VHQ::kErasedByte);
}

void flatClearEntryTail(FlatDirEntry& entry) {
    std::ranges::fill(Bytes(entry.bytes_).subspan(FlatDirEntry::kNameBytes), VHQ::kErasedByte);
}

void flatInitEntry(FlatDirEntry& entry, std::string_view name, FlatPageAddress first,
                   std::uint32_t size) {
    flatStoreName(Bytes(entry.bytes_).first(FlatDirEntry::kNameBytes), name);
    entry.setFirstPage(first);
    entry.setCreated(false);
    entry.setSize(size);
}

FlatPageAddress flatEntryEndAddress(const FlatDirEntry& entry) {
    return entry.firstPage().advancedBy(entry.pageCount());
}

#include "disk/PageFormat.h"

#include <algorithm>
#include <bit>

namespace VTR {

PageType PageHeader::type() const {
    const std::uint8_t bits = page_[kType] & kTypeMask;
    return bits == kTypeMask ? PageType::Erased : static_cast<PageType>(bits);
}

PageNumber PageHeader::stackLink() const {
    return static_cast<PageNumber>((page_[kType] >> kTypeBits) << 8 | page_[kBitmap]);
}

void PageHeader::setStackLink(PageNumber link) {
    page_[kBitmap] = static_cast<std::uint8_t>(link);
    page_[kType] = static_cast<std::uint8_t>((link >> 8) << kTypeBits | (page_[kType] & kTypeMask));
}

SlotBytes slotPointer(PageBytes page, unsigned slot) {
    CKPCErrorManager::require(slot < kSlotsPerPage);
    return dataArea(page).subspan(slot * kSlotBytes).first<kSlotBytes>();
}

void clearSlot(PageBytes page, PageType type, unsigned slot) {
    CKPCErrorManager::require(type == PageType::Index || type == PageType::Directory);
    std::ranges::fill(slotPointer(page, slot), 0);
}

void initPage(PageBytes page, PageType type, Reference links, bool setLinks) {
    PageHeader header(page);
    header.setType(type);
    header.setSlotBitmap(0);
    if (type == PageType::Recycled) return;

    if (type == PageType::System) {
        header.setSequence(0);
        header.setKind(0);
    } else if (setLinks) {
        header.setNext(links);
        header.setPagePrevious(links);
    }

    switch (type) {
        case PageType::Boot:
        case PageType::Index:
        case PageType::Directory:
        case PageType::Data: std::ranges::fill(dataArea(page), 0); break;
        case PageType::System:
        case PageType::Erased: std::ranges::fill(dataArea(page), VHQ::kErasedByte); break;
        case PageType::Free: break;
        default: CKPCErrorManager::fatal();
    }
}

void erasePageImage(PageBytes page) {
    std::ranges::fill(page, VHQ::kErasedByte);
}

int compareSequence(std::uint16_t a, std::uint16_t b) {
    if (a == b) return 0;
    const int direct = a > b ? a - b : b - a;
    const int around = UINT16_MAX - direct;
    const bool largerIsNewer = direct < around;
    return (a > b) == largerIsNewer ? 1 : -1;
}

int bitLength(std::uint32_t value) {
    return static_cast<int>(std::bit_width(value)) - 1;
}

}  // namespace VTR

#include "fs/SlotAllocator.h"

#include <algorithm>
#include <bit>

namespace VTR {

std::uint8_t SlotAllocator::bitsOf(PageType type, unsigned slot) const {
    if (type != PageType::Data) return 1U << slot;
    const CKPartitionDescriptor& descriptor = pages_.descriptor();
    return slot % descriptor.slotsPerUnit() == 0 ? descriptor.unitMask() << slot : 0;
}

Expected<Reference> SlotAllocator::allocateSlot(PageType type) {
    if (!lists_.isEmpty(type)) {
        auto head = pages_.readLogicalPage(lists_.head(type));
        if (!head) return head.error();
        const auto room = hasRoom(*head, type);
        if (!room) return room.error();
        if (*room) return takeSlot(std::move(*head), type);
    }
    return takeFirstSlotOfNewPage(type);
}

Expected<bool> SlotAllocator::hasRoom(PageLease& head, PageType type) {
    if (head.header().type() != type) return Result::Damaged;
    return !head.header().isFull();
}

Expected<Reference> SlotAllocator::takeSlot(PageLease page, PageType type) {
    PageHeader header = page.header();
    const unsigned slot = std::countr_one(header.slotBitmap());
    const Reference taken = makeAddress(page.buffer().logicalPage, slot);
    const std::uint8_t bits = bitsOf(type, slot);
    if (bits == 0 || (header.slotBitmap() & bits) != 0 || taken == kRootReference) {
        return Result::Damaged;
    }

    const bool isFull = (header.slotBitmap() | bits) == PageHeader::kAllSlots;
    if (isFull) {
        RETURN_IF_FAILED(
            checkMove(page.buffer().logicalPage, header, type, type, PageLists::End::Tail));
    }
    header.setSlotBitmap(header.slotBitmap() | bits);
    if (type == PageType::Data) {
        clearNewUnit(
            dataArea(page.image()).subspan(slot * kSlotBytes, pages_.descriptor().unitBytes()));
        countUnit(+1);
    } else {
        clearSlot(page.image(), type, slot);
    }
    RETURN_IF_FAILED(pages_.writeLogicalPage(std::move(page)));
    if (isFull) {
        RETURN_IF_FAILED(lists_.movePage(makeAddress(taken.page()), type, PageLists::End::Tail));
    }
    return taken;
}

void SlotAllocator::clearNewUnit(Bytes unit) {
    std::ranges::fill(unit.first(sizeof(std::uint16_t)), 0);
}

Expected<Reference> SlotAllocator::takeFirstSlotOfNewPage(PageType type) {
    auto page = takeFreePage(type);
    if (!page) return page.error();
    const Reference taken = makeAddress(page->buffer().logicalPage);
    page->header().setSlotBitmap(bitsOf(type, taken.slot()));
    RETURN_IF_FAILED(pages_.writeLogicalPage(std::move(*page)));
    if (type == PageType::Data) countUnit(+1);
    return taken;
}

Expected<PageLease> SlotAllocator::takeFreePage(PageType type) {
    return takeFreeHead(type, WriteMode::CopyOnWrite);
}

Expected<PageLease> SlotAllocator::takeFreeHead(PageType type, WriteMode unlinking) {
    if (lists_.isEmpty(PageType::Free)) return Result::NoSpace;
    const PageNumber taken = lists_.head(PageType::Free);
    RETURN_IF_FAILED(lists_.unlinkPage(unlinking, taken, PageType::Free));

    auto page = pages_.readTypedPage(taken, PageType::Free);
    if (!page) return page;
    initPage(page->image(), type);
    RETURN_IF_FAILED(pages_.writeFreshPage(std::move(*page)));
    return enlist(taken, type);
}

Expected<PageLease> SlotAllocator::enlist(PageNumber page, PageType type) {
    RETURN_IF_FAILED(
        lists_.linkPage(WriteMode::CopyOnWrite, makeAddress(page), type, PageLists::End::Head));
    countPage(type, +1);
    return pages_.readLogicalPage(page);
}

Result SlotAllocator::releaseSlotAndPage(Reference slot, PageType type) {
    if (slot == kRootReference) return Result::Busy;
    const auto release = releaseSlot(slot, type);
    return release ? placeReleasedPage(*release) : release.error();
}

Result SlotAllocator::checkRelease(Reference slot, PageType type) {
    if (slot == kRootReference) return Result::Busy;
    const auto page = pages_.readTypedPage(slot.page(), type);
    if (!page) return page.error();
    return planRelease(*page, slot, type).error();
}

Expected<SlotAllocator::Release> SlotAllocator::releaseSlot(Reference slot, PageType type) {
    auto page = pages_.readTypedPage(slot.page(), type);
    if (!page) return page.error();
    const auto release = planRelease(*page, slot, type);
    if (!release) return release;

    const std::uint8_t before = page->header().slotBitmap();
    page->header().setSlotBitmap(before & ~bitsOf(type, slot.slot()));
    if (type == PageType::Data) {
        countUnit(-1);
    } else {
        clearReleasedEntry(page->image(), type, slot.slot());
    }
    RETURN_IF_FAILED(pages_.writeLogicalPage(std::move(*page)));
    return release;
}

Expected<SlotAllocator::Release> SlotAllocator::planRelease(const PageLease& page, Reference slot,
                                                            PageType type) {
    const std::uint8_t before = page.header().slotBitmap();
    const std::uint8_t bits = bitsOf(type, slot.slot());
    if (bits == 0 || (before & bits) != bits) return Result::Damaged;
    const bool wasFull = before == PageHeader::kAllSlots;
    const bool isEmpty = before == bits;
    if (wasFull) {
        RETURN_IF_FAILED(checkMove(slot.page(), page.header(), type, type, PageLists::End::Head));
    }
    if (isEmpty) {
        RETURN_IF_FAILED(
            checkMove(slot.page(), page.header(), type, PageType::Free, PageLists::End::Tail));
    }
    return Release{slot, type, wasFull, isEmpty};
}

void SlotAllocator::clearReleasedEntry(PageBytes page, PageType type, unsigned slot) {
    clearSlot(page, type, slot);
}

Result SlotAllocator::placeReleasedPage(const Release& release) {
    const Reference page = makeAddress(release.slot.page());
    if (release.isEmpty) return freePage(page, release.type);
    return release.wasFull ? lists_.movePage(page, release.type, PageLists::End::Head) : Result::Ok;
}

Result SlotAllocator::freePage(Reference page, PageType type) {
    RETURN_IF_FAILED(lists_.unlinkPage(WriteMode::CopyOnWrite, page.page(), type));
    RETURN_IF_FAILED(lists_.appendFreePage(WriteMode::CopyOnWrite, page));
    countPage(type, -1);
    return Result::Ok;
}

void SlotAllocator::countPage(PageType /*type*/, int change) {
    pages_.descriptor().usedEighths += change * static_cast<int>(kSlotsPerPage);
}

}  // namespace VTR

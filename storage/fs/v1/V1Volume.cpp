#include "fs/v1/V1Volume.h"

namespace VTR {

Result checkPageCache(const CKPartition& partition) {
    const CKPageBufferList* cache = partition.disk()->pageBuffers();
    const bool isLargeEnough = cache != nullptr && cache->count() >= kMinimumPageBuffers;
    return isLargeEnough ? Result::Ok : Result::OutOfMemory;
}

Expected<PageLease> V1Pages::readLogicalPage(PageNumber logical) {
    auto page = PartitionPages::readLogicalPage(logical);
    if (!page && page.error() != Result::Damaged) return Result::MediumError;
    return page;
}

Result V1Pages::reasonFor(Result failure) const {
    const Result reason = partition().lastError();
    return failure == Result::MediumError && failed(reason) ? reason : failure;
}

// The free list's head leaves it for the head of the type's list.
Expected<PageLease> V1Allocator::takeFreePage(PageType type) {
    if (!lists().isEmpty(PageType::Free)) {
        const PageNumber head = lists().head(PageType::Free);
        const auto page = pages().readLogicalPage(head);
        if (!page) return page.error();
        RETURN_IF_FAILED(
            checkMove(head, page->header(), PageType::Free, type, PageLists::End::Head));
    }
    return SlotAllocator::takeFreePage(type);
}

// V1 writes its pages in place and has no transaction to take a half-done move back.
Result V1Allocator::checkMove(PageNumber page, const PageHeader& header, PageType from, PageType to,
                              PageLists::End end) {
    return lists().readPagesToRelink(page, header, from, to, end);
}

// The links that V1 writes for the page keep the number of the released slot.
Result V1Allocator::placeReleasedPage(const Release& release) {
    if (release.wasFull) {
        RETURN_IF_FAILED(lists().movePage(release.slot, release.type, PageLists::End::Head));
    }
    return release.isEmpty ? freePage(release.slot, release.type) : Result::Ok;
}

void V1Allocator::countPage(PageType type, int change) {
    if (type != PageType::Data) SlotAllocator::countPage(type, change);
}

void V1Allocator::countUnit(int change) {
    CKPartitionDescriptor& descriptor = pages().descriptor();
    descriptor.usedEighths += change * static_cast<int>(descriptor.slotsPerUnit());
}

}  // namespace VTR

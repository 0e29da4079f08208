#include "fs/v1/V1Volume.h"

namespace VTR {

Expected<PageLease> V1Pages::readLogicalPage(PageNumber logical) {
    auto page = PartitionPages::readLogicalPage(logical);
    if (!page && page.error() != Result::Damaged) return Result::MediumError;
    return page;
}

Result V1Pages::reasonFor(Result failure) const {
    const Result reason = partition().lastError();
    return failure == Result::MediumError && failed(reason) ? reason : failure;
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

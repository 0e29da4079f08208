#pragma once

#include "fs/FlashVolume.h"

namespace VTR {

// V1 rewrites its pages in place, so each step reads all the pages that it is to rewrite before it
// changes the first, and that protects it only while they stay in the cache. The largest step, the
// release of the only unit of a full page, holds that page and reads four more: its two neighbours,
// the head of its list and the tail of the free list.
inline constexpr std::size_t kMinimumPageBuffers = 5;

// OutOfMemory where the disk's cache holds fewer buffers than that.
Result checkPageCache(const CKPartition& partition);

// V1 has no map: every page lies where its number says, and is rewritten there.
class V1Pages : public PartitionPages {
public:
    using PartitionPages::PartitionPages;

    PageNumber logicalPageCount() const override { return physicalPageCount(); }
    Expected<PageNumber> lookupPhysical(PageNumber logical) override { return logical; }

    // Whatever the disk has against a page is a MediumError here. The partition keeps the reason,
    // which reasonFor() gives back for the failure of the read just made.
    Expected<PageLease> readLogicalPage(PageNumber logical) override;
    Result reasonFor(Result failure) const;
};

// V1 counts the slots of file data one by one, and only the other pages whole.
class V1Allocator : public SlotAllocator {
public:
    using SlotAllocator::SlotAllocator;

private:
    void clearReleasedEntry(PageBytes /*page*/, PageType /*type*/, unsigned /*slot*/) override {}
    Expected<PageLease> takeFreePage(PageType type) override;
    Result checkMove(PageNumber page, const PageHeader& header, PageType from, PageType to,
                     PageLists::End end) override;
    Result placeReleasedPage(const Release& release) override;
    void countPage(PageType type, int change) override;
    void countUnit(int change) override;
};

class V1Volume : public FlashVolume {
public:
    explicit V1Volume(CKPartition& partition) : pages_(partition) {}

    V1Pages& pages() override { return pages_; }
    V1Allocator& slots() override { return slots_; }

    // Without transactions, the sequence counts changes.
    std::uint16_t nextChangeSequence() override { return ++pages_.descriptor().sequence; }

private:
    V1Pages pages_;
    V1Allocator slots_{pages_};
};

}  // namespace VTR

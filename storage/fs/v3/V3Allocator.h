#pragma once

#include "fs/SlotAllocator.h"
#include "fs/v3/V3Pages.h"

namespace VTR {

// V3's allocator. While free pages are plentiful, an emptied page is not moved to the free list:
// it stays in its list as a recycled page, on a stack of its type, and is taken first.
class V3Allocator : public SlotAllocator {
public:
    explicit V3Allocator(V3Pages& pages) : SlotAllocator(pages), v3Pages_(pages) {}

    // Frees a file's index entries and units in place, as part of a commit. After a power cut it
    // runs again over what is left, and rebuildRecycledStacks() then mends stacks and counts.
    Result freeEntryChain(Reference first);
    Result rebuildRecycledStacks();

private:
    // Emptied pages are recycled while the free list is longer than this.
    static constexpr std::uint16_t kRecycleThreshold = 2560;

    Expected<bool> hasRoom(PageLease& head, PageType type) override;
    void clearNewUnit(Bytes unit) override;
    Expected<PageLease> takeFreePage(PageType type) override;
    Result freePage(Reference page, PageType type) override;

    V3Counters& counters() const { return v3Pages_.state().counters; }

    Result recyclePage(PageNumber page, PageType type);
    void pushRecycled(PageLease& page, PageType type);
    void popRecycledPage(PageLease& page, PageType stack);
    void revive(PageLease& page, PageType type);
    Expected<PageLease> takeRecycledPage(PageType stack, PageType type);

    Expected<Reference> findChainEnd(Reference first);
    Expected<Reference> releaseIndexUnits(Reference entry);
    Result releaseInPlace(Reference slot, PageType type);

    V3Pages& v3Pages_;
};

}  // namespace VTR

#pragma once

#include "fs/PageLists.h"
#include "fs/v3/CKFileSystemDataFlashV3DataStorage.h"

namespace VTR {

// V3's logical pages, behind a map that exists twice. A transaction changes the live copy while the
// other still describes the last commit. The first write of a page goes to the place of a free
// page, which gets the old place in return; the moved mark sends later writes to the new place.
//
// Reading needs no mounted partition.
class V3Pages : public PartitionPages {
public:
    enum class Copy { Live, Other };

    V3Pages(CKPartition& partition, const V3Layout& layout)
        : PartitionPages(partition), layout_(layout) {}

    const V3Layout& layout() const { return layout_; }
    CKFileSystemDataFlashV3DataStorage& state() const {
        return dataStorageOf<CKFileSystemDataFlashV3DataStorage>(partition());
    }

    PageNumber logicalPageCount() const override { return layout_.logicalPages(); }
    Expected<PageNumber> lookupPhysical(PageNumber logical) override;
    Result writeLogicalPage(PageLease page) override;
    Result writeFreshPage(PageLease page) override;

    // Writes a page that has no other copy, at once, so that such writes keep their order. Where
    // the disk does not guard it against a tear, the spare page gets the new content first.
    Result overwriteCommittedPage(PageLease page);

    // A recycled page stays in the list in which it stood.
    bool belongsInList(PageType page, PageType list) const override {
        return page == list || page == PageType::Recycled;
    }

    // Makes the two copies equal, stamping the overwritten pages with `sequence`. A commit that
    // knows the pages it has touched copies those and frees the old places; in every other case
    // all are copied and the free list is rebuilt.
    Result synchroniseMaps(Copy source, std::uint16_t sequence);

private:
    PageNumber mapPageOf(unsigned mapIndex, Copy copy) const;
    Expected<PageLease> readMapPage(unsigned mapIndex, Copy copy);
    Expected<PageImage> copyOfMapPage(unsigned mapIndex, Copy copy);
    Expected<std::uint16_t> liveEntry(PageNumber logical);
    Result setLiveEntry(PageNumber logical, std::uint16_t entry);
    Result markMoved(PageNumber logical, PageNumber physical);
    Result setMappings(PageNumber moved, PageLists::BorrowedPage spare, PageNumber oldPlace);

    Result commitTouchedMapPages(std::uint16_t sequence);
    Result copyWholeMap(Copy source, std::uint16_t sequence);
    Result freeBorrowedPages(unsigned mapIndex);
    Result copyMapPage(unsigned mapIndex, Copy source, std::uint16_t sequence);

    V3Layout layout_;
};

}  // namespace VTR

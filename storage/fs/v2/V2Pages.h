#pragma once

#include <vector>

#include "fs/PageLists.h"
#include "fs/v2/CKFileSystemDataFlashV2DataStorage.h"

namespace VTR {

// V2's logical pages for reading, as the current root and its tables map them. This needs no
// mounted partition.
class V2MappedPages : public PartitionPages {
public:
    struct RootPages {
        PageNumber current;
        PageNumber other;
    };

    V2MappedPages(CKPartition& partition, const V2Layout& layout)
        : PartitionPages(partition), layout_(layout) {}

    const V2Layout& layout() const { return layout_; }

    PageNumber logicalPageCount() const override { return layout_.logicalPages(); }
    Expected<PageNumber> lookupPhysical(PageNumber logical) override;

    RootPages rootPages() const { return {currentRootPage(), otherRootPage()}; }
    Expected<PageLease> readCurrentRoot() {
        return readSystemPage(currentRootPage(), SystemKind::Root);
    }

    // Of the current copy, or of the copy under the root on that page.
    Expected<PageNumber> tablePlace(unsigned table) { return tablePlace(currentRootPage(), table); }
    Expected<PageLease> readTablePage(unsigned table) {
        return readTablePage(currentRootPage(), table);
    }
    Expected<PageNumber> tablePlace(PageNumber root, unsigned table);
    Expected<PageLease> readTablePage(PageNumber root, unsigned table);

    // The physical pages that the copy under that root leaves to the other copy: those that
    // neither the root, nor its tables, nor the logical pages that they map take up. Damaged when
    // two of them claim one page.
    Expected<std::vector<PageNumber>> pagesLeftBy(PageNumber root);

private:
    V2Layout layout_;
};

// The same in a mounted partition. The first write of a page in a transaction goes to the place of
// a free page, which gets the old place in return and is logged, to be freed by the commit.
class V2Pages : public V2MappedPages {
public:
    using V2MappedPages::V2MappedPages;

    CKFileSystemDataFlashV2DataStorage& state() const {
        return dataStorageOf<CKFileSystemDataFlashV2DataStorage>(partition());
    }

    Expected<PageNumber> lookupPhysical(PageNumber logical) override;
    Result writeLogicalPage(PageLease page) override;
    Result writeFreshPage(PageLease page) override;

    // Changes the current copy's table in place.
    Result setMapping(PageNumber logical, PageNumber physical);
};

}  // namespace VTR

#pragma once

#include <optional>

#include "fs/PartitionPages.h"

namespace VTR {

// Where a V3 partition keeps what, in its 264-byte pages. From the start: the pages that hold the
// logical pages, the spare device page, the two copies of the map, superblock B and superblock A.
// Each superblock has a device page to itself, and no device page mixes the two map copies.
class V3Layout {
public:
    // Nothing for a size that V3 cannot have.
    static std::optional<V3Layout> of(unsigned pages, unsigned sectorsPerPage);
    static std::optional<V3Layout> of(const CKPartition& partition);

    unsigned sectorsPerPage() const { return sectorsPerPage_; }
    PageNumber logicalPages() const { return pages_ - systemAreaPages() - sectorsPerPage_; }

    // The map pages of one copy that are in use, and those that fill its device pages.
    unsigned mapIndexes() const { return mapIndexes_; }
    unsigned mapPagesPerCopy() const;

    // The superblocks and the maps.
    unsigned systemAreaPages() const { return 2 * (sectorsPerPage_ + mapPagesPerCopy()); }

    PageNumber firstSparePage() const { return logicalPages(); }
    PageNumber mapPageLocation(unsigned mapIndex, unsigned copy) const;
    PageNumber superblockB() const { return pages_ - 2 * sectorsPerPage_; }
    PageNumber superblockA() const { return pages_ - sectorsPerPage_; }

private:
    V3Layout(unsigned pages, unsigned sectorsPerPage);

    unsigned pages_;
    unsigned sectorsPerPage_;
    unsigned mapIndexes_;
};

}  // namespace VTR

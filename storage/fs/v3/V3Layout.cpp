/*
 * Works out where the system pages lie from just the partition's size and the sectors per device
 * page. The factories turn down sizes that do not fit, so a layout that they return has at least
 * one logical page.
 */
#include "fs/v3/V3Layout.h"

#include "Arithmetic.h"

namespace VTR {

V3Layout::V3Layout(unsigned pages, unsigned sectorsPerPage)
    : pages_(pages),
      sectorsPerPage_(sectorsPerPage),
      mapIndexes_(mapPagesFor(static_cast<int>(pages - 2 * sectorsPerPage))) {}

std::optional<V3Layout> V3Layout::of(unsigned pages, unsigned sectorsPerPage) {
    if (pages > kMaxPartitionPages) return std::nullopt;
    const V3Layout layout(pages, sectorsPerPage);
    // At equality no logical page would be left, and below it the unsigned subtraction in
    // logicalPages() would wrap.
    if (pages <= layout.systemAreaPages() + sectorsPerPage) return std::nullopt;
    return layout;
}

std::optional<V3Layout> V3Layout::of(const CKPartition& partition) {
    return of(partition.getPageCount(), partition.disk()->sectorsPerPage());
}

unsigned V3Layout::mapPagesPerCopy() const {
    return divideRoundingUp(mapIndexes_, sectorsPerPage_) * sectorsPerPage_;
}

PageNumber V3Layout::mapPageLocation(unsigned mapIndex, unsigned copy) const {
    // The copies take turns downwards from superblock B. With 8 sectors per page, index 9 of copy
    // 1 has 3 device pages above it and lies at superblockB() - 26.
    const unsigned devicePagesAbove = 2 * (mapIndex / sectorsPerPage_) + copy;
    return superblockB() - 1 - devicePagesAbove * sectorsPerPage_ - mapIndex % sectorsPerPage_;
}

}  // namespace VTR

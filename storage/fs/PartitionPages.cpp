#include "fs/PartitionPages.h"

namespace VTR {
namespace {

CKPartition& requireAttached(CKPartition& partition) {
    CKPCErrorManager::require(partition.disk() != nullptr && partition.descriptor() != nullptr);
    return partition;
}

Expected<PageLease> checkSystemPage(Expected<PageLease> page, SystemKind kind) {
    if (!page || !SystemPage(page->image()).is(kind)) return Result::Damaged;
    return page;
}

}  // namespace

PartitionPages::PartitionPages(CKPartition& partition)
    : partition_(requireAttached(partition)),
      firstSector_(partition.firstPage()),
      physicalPageCount_(partition.getPageCount()) {}

Result PartitionPages::writeLogicalPage(PageLease page) {
    return write(std::move(page), WriteMode::InPlace);
}

Result PartitionPages::writeFreshPage(PageLease page) {
    return write(std::move(page), WriteMode::InPlace);
}

Expected<PageLease> PartitionPages::readLogicalPage(PageNumber logical) {
    return onlyIntact(readLogicalPageAsStored(logical));
}

Expected<PageLease> PartitionPages::readLogicalPageAsStored(PageNumber logical) {
    if (logical >= logicalPageCount()) return Result::Damaged;
    const auto physical = lookupPhysical(logical);
    if (!physical) return physical.error();
    auto page = readPageAsStored(*physical);
    if (page) page->buffer().logicalPage = logical;
    return page;
}

Expected<PageLease> PartitionPages::readTypedPage(PageNumber logical, PageType type) {
    auto page = readLogicalPage(logical);
    if (page && page->header().type() != type) return Result::Damaged;
    return page;
}

Result PartitionPages::write(PageLease page, WriteMode mode) {
    if (mode == WriteMode::CopyOnWrite) return writeLogicalPage(std::move(page));
    writePageInPlace(std::move(page));
    return Result::Ok;
}

Expected<PageLease> PartitionPages::readPhysicalPage(PageNumber physical) {
    return onlyIntact(readPageAsStored(physical));
}

Expected<PageLease> PartitionPages::readPageAsStored(PageNumber physical) {
    if (physical >= physicalPageCount_) return Result::Damaged;
    auto page = disk().getSector(firstSector_ + physical);
    partition_.setLastError(disk().lastError());
    return page;
}

Expected<PageLease> PartitionPages::readSystemPage(PageNumber physical, SystemKind kind) {
    return checkSystemPage(readPhysicalPage(physical), kind);
}

Expected<PageLease> PartitionPages::blankPage(PageNumber physical) {
    if (physical >= physicalPageCount_) return Result::Damaged;
    return disk().getBlankSector(firstSector_ + physical);
}

void PartitionPages::writePageInPlace(PageLease page) {
    disk().markSectorDirty(std::move(page));
}

Result PartitionPages::writePageThrough(PageLease page) {
    return IKFileSystem::releaseSector(partition_, std::move(page));
}

}  // namespace VTR

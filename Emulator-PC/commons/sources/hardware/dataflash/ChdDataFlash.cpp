#include "ChdDataFlash.h"

#include <algorithm>

namespace VHQ {
namespace {

constexpr std::uint8_t kLastSector = 32;

}  // namespace

ChdDataFlash::ChdDataFlash() {
    pageBuffer_.fill(kErasedByte);
    setStatus(Result::Ok);
}

bool ChdDataFlash::detectGeometry() {
    const auto* found =
        std::ranges::find(kAT45Geometries, deviceSize(), &AT45Geometry::memoryBytes);
    geometry_ = found == kAT45Geometries.end() ? nullptr : found;
    return hasGeometry();
}

const AT45Geometry& ChdDataFlash::geometry() const {
    CKPCErrorManager::require(hasGeometry());
    return *geometry_;
}

std::uint32_t ChdDataFlash::reservedSectors() const {
    CKPCErrorManager::require(hasGeometry());
    return 0;
}

std::uint16_t ChdDataFlash::sectorPageCount(std::uint8_t sector) const {
    switch (sector) {
        case 0: return geometry().pagesInSector0;
        case 1: return geometry().pagesInSector1;
        case 2: return geometry().pagesInSector2;
        default: return sector <= kLastSector ? geometry().pagesPerLaterSector : 0;
    }
}

std::uint32_t ChdDataFlash::pagesBeforeSector(unsigned sector) const {
    constexpr unsigned kIrregularSectors = 3;
    const unsigned irregular = std::min(sector, kIrregularSectors);
    std::uint32_t pages = (sector - irregular) * geometry().pagesPerLaterSector;
    for (unsigned earlier = 0; earlier < irregular; ++earlier) pages += sectorPageCount(earlier);
    return pages;
}

std::uint16_t ChdDataFlash::sectorFirstPage(std::uint8_t sector) const {
    const std::uint32_t first = pagesBeforeSector(sector);
    return sector <= kLastSector && first <= pageCount() ? first : kNoPage;
}

std::uint16_t ChdDataFlash::sectorLastPage(std::uint8_t sector) const {
    const std::uint32_t last = pagesBeforeSector(sector + 1U) - 1;
    return sector <= kLastSector && last <= pageCount() ? last : kNoPage;
}

std::uint8_t ChdDataFlash::sectorOfPage(std::uint16_t page) const {
    CKPCErrorManager::require(page < pageCount());
    std::uint8_t sector = 0;
    while (sectorLastPage(sector) < page) ++sector;
    return sector;
}

bool ChdDataFlash::pageToBuffer(std::uint16_t page) {
    waitReady();
    return fetchPage(page, pageBuffer());
}

bool ChdDataFlash::bufferToPage(std::uint16_t page) {
    waitReady();
    return programPage(page, pageBuffer());
}

bool ChdDataFlash::movePage(std::uint16_t page, std::uint16_t first, std::uint16_t last,
                            std::uint16_t scratch, bool lastPageMoved) {
    if (page == first) return copyThroughBuffer(first, scratch);
    if (page != last) return copyThroughBuffer(page, page - 1);
    return (lastPageMoved || copyThroughBuffer(last, last - 1)) && copyThroughBuffer(scratch, last);
}

bool ChdDataFlash::copyThroughBuffer(std::uint16_t from, std::uint16_t to) {
    return pageToBuffer(from) && bufferToPage(to);
}

void ChdDataFlash::waitReady() {
    while (!isReady()) {
    }
}

void ChdDataFlash::setTransferDone() {
    transfer_.setStatus(VTR::TransferStatus::Done);
    setReady();
}

void ChdDataFlash::notifyListener() const {
    if (listener_ != nullptr) listener_->notify();
}

}  // namespace VHQ

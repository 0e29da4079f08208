#include "disk/AT45Mapping.h"

namespace VTR {

Expected<SectorPlace> placeOfSector(const IKDataStorage* device, SectorNumber sector) {
    if (device == nullptr) return Result::NotFound;
    const unsigned sectorsPerPage = device->pageSize() / kPageBytes;
    const std::uint16_t page = sector / sectorsPerPage;
    if (page >= device->pageCount()) return Result::OutOfRange;
    const std::uint16_t offset = sector % sectorsPerPage * kPageBytes;
    return SectorPlace{page, offset, flashSectorOfPage(*device, page)};
}

std::uint8_t flashSectorOfPage(const IKDataStorage& device, std::uint16_t page) {
    // From this one on, all flash sectors have one size.
    constexpr std::uint8_t kFirstRegular = 3;

    for (std::uint8_t flashSector = 0; flashSector < kFirstRegular; ++flashSector) {
        const std::uint16_t pages = device.sectorPageCount(flashSector);
        if (page < pages) return flashSector;
        page -= pages;
    }
    const unsigned flashSector = kFirstRegular + page / device.sectorPageCount(kFirstRegular);
    CKPCErrorManager::require(flashSector <= kLastFlashSector);
    return flashSector;
}

std::uint16_t rotateInFlashSector(const IKDataStorage& device, std::uint16_t page,
                                  std::uint16_t rotation) {
    const std::uint8_t flashSector = flashSectorOfPage(device, page);
    const std::uint16_t first = device.sectorFirstPage(flashSector);
    return first + (page - first + rotation) % device.sectorPageCount(flashSector);
}

bool hasFlashSector(const IKDataStorage& device, unsigned flashSector) {
    return flashSector <= kLastFlashSector &&
           device.sectorLastPage(flashSector) < device.pageCount();
}

Result transferResult(const IKDataStorage& device, bool succeeded) {
    if (succeeded) return Result::Ok;
    return failed(device.status()) ? device.status() : Result::MediumError;
}

}  // namespace VTR

// IKDOSDisk: operations on whole pages of the device.

#include "FlatPageIo.h"
#include "disk/AT45Mapping.h"
#include "disk/IKDOSDisk.h"

namespace VTR {

Result IKDOSDisk::copyPage(std::uint16_t destination, std::uint16_t source) {
    const auto scratch = borrowOldestBuffer();
    if (!scratch) return scratch.error();

    const std::uint16_t sectors = sectorsPerPage();
    RETURN_IF_FAILED(writeBackAndForget(destination * sectors, sectors));
    for (std::uint16_t index = 0; index < sectors; ++index) {
        RETURN_IF_FAILED(record(readSector(source * sectors + index, scratch->image())));
        RETURN_IF_FAILED(record(writeSector(destination * sectors + index, scratch->image())));
    }
    return Result::Ok;
}

Expected<std::uint16_t> IKDOSDisk::findDamagedPage(std::uint16_t first, std::uint16_t last,
                                                   std::uint16_t skip) {
    PageImage image;
    for (unsigned page = first; page <= last; ++page) {
        if (page == skip) continue;
        const Result read = readAndVerify((page + 1) * sectorsPerPage() - 1, image);
        if (read == Result::CheckFailed) return static_cast<std::uint16_t>(page);
        RETURN_IF_FAILED(read);
    }
    return kNoDamagedPage;
}

Result IKDOSDisk::readPagePart(std::uint16_t page, std::uint16_t offset, Bytes part) {
    const auto from = settleDevicePageForReading(page);
    return record(from ? flatReadPart(device(), *from, offset, part) : from.error());
}

Result IKDOSDisk::writeFlatPage(std::uint16_t page, FlatPageBytes buffer) {
    RETURN_IF_FAILED(makeWayForDevicePages(page, page));
    return record(flatWritePage(device(), page, buffer));
}

Result IKDOSDisk::readFlatPage(std::uint16_t page, FlatPageBytes buffer) {
    const auto from = settleDevicePageForReading(page);
    return record(from ? flatReadPage(device(), *from, buffer) : from.error());
}

Result IKDOSDisk::writeFlatPageVerified(std::uint16_t page, FlatPageBytes buffer) {
    RETURN_IF_FAILED(makeWayForDevicePages(page, page));
    return record(flatWritePageVerified(device(), page, buffer));
}

// Writing a change back can start a refresh pass, which brings other sectors into these pages, so
// the disk is settled again until no change waits for what they hold.
Result IKDOSDisk::makeWayForDevicePages(std::uint16_t first, std::uint16_t last) {
    if (last >= device().pageCount()) return Result::Ok;
    for (bool wroteBack = true; wroteBack;) {
        RETURN_IF_FAILED(record(settleDevicePages(first, last)));
        wroteBack = false;
        for (unsigned devicePage = first; devicePage <= last; ++devicePage) {
            const SectorNumber sector = logicalPageIn(devicePage) * sectorsPerPage();
            const auto written = writeBackChanges(sector, sectorsPerPage());
            if (!written) return written.error();
            wroteBack = wroteBack || *written;
            dropCachedSectors(sector, sectorsPerPage());
        }
    }
    return Result::Ok;
}

// The page that the rotation of its flash sector has moved there, on a disk that rotates.
std::uint16_t IKDOSDisk::logicalPageIn(std::uint16_t devicePage) {
    const std::uint16_t pages = device().sectorPageCount(flashSectorOfPage(device(), devicePage));
    const std::uint16_t rotation = rotationOf(devicePage * sectorsPerPage()) % pages;
    return rotateInFlashSector(device(), devicePage, pages - rotation);
}

Result IKDOSDisk::readFlatPageRetry(std::uint16_t page, FlatPageBytes buffer) {
    const auto from = settleDevicePageForReading(page);
    return record(from ? flatReadPageRetry(device(), *from, buffer) : from.error());
}

bool IKDOSDisk::eraseBootArea() {
    if (storage() == nullptr) return false;
    const std::uint16_t pages = device().sectorPageCount(kBootFlashSector);
    if (failed(makeWayForDevicePages(0, pages - 1))) return false;
    const std::vector<std::uint8_t> erased(pageSize(), VHQ::kErasedByte);
    for (std::uint16_t page = 0; page < pages; ++page) {
        const bool written = device().writePage(page, 0, erased);
        if (failed(record(transferResult(device(), written)))) return false;
    }
    waitStorageReady();
    bootRecordInForce_ = false;
    return true;
}

}  // namespace VTR

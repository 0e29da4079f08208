// IKDOSDisk: operations on whole pages of the device.

#include "disk/IKDOSDisk.h"

namespace VTR {

Result IKDOSDisk::copyPage(std::uint16_t destination, std::uint16_t source) {
    const auto scratch = borrowOldestBuffer();
    if (!scratch) return scratch.error();

    const std::uint16_t sectors = sectorsPerPage();
    dropCachedSectors(destination * sectors, sectors);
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

}  // namespace VTR

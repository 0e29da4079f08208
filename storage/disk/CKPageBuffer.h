#pragma once

#include <cstdint>

#include "disk/PageFormat.h"

namespace VTR {

// One cached DOS sector with its identity. It starts free, with an erased image.
struct CKPageBuffer {
    static constexpr SectorNumber kNoSector = 0xFFFF;
    static constexpr PageNumber kNoLogicalPage = 0xFFFF;
    static constexpr std::uint8_t kNoDisk = 255;

    CKPageBuffer() { erasePageImage(image); }

    bool isFree() const { return sector == kNoSector && diskId == kNoDisk; }
    bool holds(std::uint8_t disk, SectorNumber number) const {
        return diskId == disk && sector == number;
    }

    // Makes the buffer free. The image keeps its bytes.
    void reset() {
        sector = kNoSector;
        rotation = 0;
        diskId = kNoDisk;
        dirty = false;
        logicalPage = kNoLogicalPage;
    }

    SectorNumber sector = kNoSector;
    // Of the sector's flash sector, when the buffer last went back to a list.
    std::uint16_t rotation = 0;
    std::uint8_t diskId = kNoDisk;
    bool dirty = false;
    PageNumber logicalPage = kNoLogicalPage;
    PageImage image;
};

}  // namespace VTR

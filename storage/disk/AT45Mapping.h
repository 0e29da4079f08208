#pragma once

#include <cstdint>

#include "IKDataStorage.h"
#include "disk/PageFormat.h"

// Where the sectors of a disk lie on an AT45 memory. A "flash sector" is an erase sector of the
// chip.
namespace VTR {

// Flash sector 0 holds the boot slots.
inline constexpr std::uint8_t kBootFlashSector = 0;
inline constexpr std::uint8_t kLastFlashSector = 32;
inline constexpr std::uint8_t kNoFlashSector = 255;

// Before any rotation.
struct SectorPlace {
    std::uint16_t page;
    std::uint16_t offset;
    std::uint8_t flashSector;
};

// OutOfRange beyond the device, NotFound without one.
Expected<SectorPlace> placeOfSector(const IKDataStorage* device, SectorNumber sector);

std::uint8_t flashSectorOfPage(const IKDataStorage& device, std::uint16_t page);
bool hasFlashSector(const IKDataStorage& device, unsigned flashSector);

// The page that lies `rotation` pages further on in the same flash sector, coming round at its end.
std::uint16_t rotateInFlashSector(const IKDataStorage& device, std::uint16_t page,
                                  std::uint16_t rotation);

// The code for a device's answer: after a failure its status, or MediumError when it tells nothing.
Result transferResult(const IKDataStorage& device, bool succeeded);

}  // namespace VTR

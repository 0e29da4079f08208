/*
 * Converts between a drive's sectors and the flash image they carry, where each 512-byte sector
 * holds one 264-byte unit at its start.
 */
#include "support/SimulatedDrive.h"

namespace support {
namespace {

constexpr std::size_t kUnit = 264;

// Only the medium's size tells the layouts apart. At 32776 sectors the first 8 are skipped, and
// the other 32768 give an image of 8650752 bytes.
std::size_t reservedBytes(const Medium& medium) {
    return medium.size() == kMeterSectors * kSectorBytes ? 8 * kSectorBytes : 0;
}

}  // namespace

ByteVector SimulatedDrive::sectors() const {
    ByteVector bytes(medium->size());
    medium->read(0, bytes);
    return bytes;
}

ByteVector SimulatedDrive::memory() const {
    const std::size_t start = reservedBytes(*medium);
    ByteVector image((medium->size() - start) / kSectorBytes * kUnit);
    for (std::size_t unit = 0; unit * kUnit < image.size(); ++unit) {
        medium->read(start + unit * kSectorBytes, Bytes(image).subspan(unit * kUnit, kUnit));
    }
    return image;
}

void SimulatedDrive::setMemory(ConstBytes image) const {
    const std::size_t start = reservedBytes(*medium);
    // The image's length sets how many sectors are written.
    for (std::size_t unit = 0; unit * kUnit < image.size(); ++unit) {
        medium->write(start + unit * kSectorBytes, image.subspan(unit * kUnit, kUnit));
    }
}

}  // namespace support

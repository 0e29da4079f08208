#pragma once

#include <array>
#include <optional>

#include "ChdDataFlash.h"

namespace VHQ {

inline constexpr std::uint16_t kDiskSectorBytes = 512;

// A meter's memory, reached through its USB disk: each disk sector carries one unit at its start.
// The disk's size at construction selects the geometry. While open, the volume is locked.
//
// A transfer that fails leaves the reason in status():
//   MediumError  the device is closed, or the medium has gone, which closes the device
//   OutOfRange   the page, the offset or the length is refused, or the seek failed
//   Busy         the volume did not move all the bytes
// Only a transfer of no bytes is refused with the status unchanged.
class ChdMSDDataFlash : public ChdDataFlash {
public:
    // Tries to open the drive that the first character names; isMediaPresent tells the outcome.
    explicit ChdMSDDataFlash(const char* drive);
    ~ChdMSDDataFlash() override;

    // Closes first. Waits up to eight seconds for a volume that another process holds.
    bool open() override;
    bool close() override;
    bool isMediaPresent();

    // 0xFFFFFFFF when the disk cannot be reached, 0 when its size cannot be a memory's.
    std::uint32_t deviceSize() override;
    bool detectGeometry() override;
    std::uint32_t reservedSectors() const override { return reservedSectorCount_; }

    // These move whole units, or whole disk sectors when the length is a multiple of 512, within
    // one page. The offset is rounded down to such a piece, and the rest of the page is left as it
    // is. A read may also ask for just the first 258 bytes of one unit.
    bool readPage(std::uint16_t page, std::uint16_t offset, Bytes buffer) override;
    bool writePage(std::uint16_t page, std::uint16_t offset, ConstBytes data) override;

    bool isAvailable() const override { return true; }

private:
    using Handle = void*;

    // How a transfer lies on the disk.
    struct Placement {
        // The caller's bytes in each sector.
        std::uint16_t unit;
        std::uint32_t diskBytes;
    };

    bool fetchPage(std::uint16_t page, Bytes content) override;
    bool programPage(std::uint16_t page, ConstBytes content) override;

    bool isOpen() const;
    bool openVolume();
    static std::uint32_t querySize(Handle volume);

    std::uint16_t sectorsPerPage() const { return pageSize() / kUnitBytes; }
    static std::uint16_t unitSize(std::size_t length);
    std::optional<Placement> seekSector(std::uint16_t page, std::uint16_t offset,
                                        std::size_t length);
    bool seekTo(std::uint32_t position);
    bool finishTransfer(bool succeeded, std::uint32_t moved, std::uint32_t wanted);

    Handle volume_;
    // Where the volume's file pointer stands. Nobody knows after a failure.
    std::optional<std::uint32_t> cachedPosition_;
    std::uint32_t reservedSectorCount_ = 0;
    std::array<wchar_t, 20> volumePath_{};
};

}  // namespace VHQ

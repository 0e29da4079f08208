#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/Medium.h"
#include "support/TestData.h"

namespace support {

inline constexpr std::size_t kSectorBytes = 512;

// The usual meter: 8 reserved sectors, then 8192 pages of 1056 bytes.
inline constexpr std::size_t kMeterSectors = 32776;
// The smallest one: 2048 pages of 264 bytes.
inline constexpr std::size_t kSmallMeterSectors = 2048;

// One drive of a SimulatedWindows. Tests set and read its fields at any time.
struct SimulatedDrive {
    // One read or write that goes wrong. It moves the file pointer by the bytes it has moved.
    struct BadTransfer {
        int goodTransfersBefore = 0;
        std::size_t bytesMoved = 0;
        bool reportsSuccess = false;
    };

    struct Faults {
        // So many attempts to open the volume for its data are refused, for this reason.
        int refusedOpens = 0;
        std::uint32_t refusalReason = 32;
        // Counts down with every medium check, seek, read, write and flush.
        std::optional<int> callsUntilUnplugged;
        std::optional<BadTransfer> badTransfer;
        bool seekFails = false;
        bool closeFails = false;
        bool sizeQueryFails = false;
        bool numberQueryFails = false;
    };

    struct Counts {
        int mediumChecks = 0;
        int seeks = 0;
        int reads = 0;
        int writes = 0;
        int flushes = 0;
    };

    // The whole disk.
    ByteVector sectors() const;

    // The memory that the disk carries, as an image: one unit from each sector not reserved.
    ByteVector memory() const;
    void setMemory(ConstBytes image) const;

    char letter = 0;
    std::unique_ptr<Medium> medium;
    // Replaces the medium's size in what the disk tells of itself.
    std::optional<std::uint64_t> claimedBytes;
    bool removable = true;
    bool pluggedIn = true;
    // Stricter than Windows: closing the handle does not lift the lock.
    bool locked = false;

    // The instance ids of the disk and of its parent; an empty one cannot be read. Drives with the
    // same usbId belong to one device.
    std::wstring diskId;
    std::wstring usbId;

    Faults faults;
    Counts counts;
};

}  // namespace support

#pragma once

#include <cstdint>

#include "disk/PageFormat.h"

namespace VTR {

inline constexpr std::uint16_t kFileSystemV1 = 0x5387;
inline constexpr std::uint16_t kFileSystemV2 = 0x5388;
inline constexpr std::uint16_t kFileSystemV3 = 0x5389;

// Describes one partition: its place on the disk, and the header of its file system.
struct CKPartitionDescriptor {
    static constexpr std::uint16_t kWritable = 0x02;
    static constexpr std::uint16_t kFormatted = 0x04;
    static constexpr std::uint16_t kConsistent = 0x08;
    static constexpr unsigned kUnitCodeShift = 4;
    static constexpr unsigned kUnitCodeMask = 3;

    // The pages before this one belong to the boot record.
    static constexpr std::uint16_t kLowestFirstPage = 8;

    // From a record of the boot record's partition table, whose checksum is not examined.
    static CKPartitionDescriptor fromRecordV1(ConstBytes record);
    static CKPartitionDescriptor fromRecordV3(ConstBytes record);

    bool hasFlag(std::uint16_t flag) const { return (flags & flag) != 0; }
    void setFlags(std::uint16_t mask, bool on) { flags = on ? flags | mask : flags & ~mask; }

    // File data is allocated in units of one, two, four or eight slots.
    unsigned slotsPerUnit() const { return 1U << (flags >> kUnitCodeShift & kUnitCodeMask); }
    std::uint32_t unitBytes() const { return slotsPerUnit() * kSlotBytes; }
    std::uint8_t unitMask() const { return (1U << slotsPerUnit()) - 1; }

    bool holdsPage(std::uint16_t page) const { return page >= firstPage && page <= lastPage; }

    bool operator==(const CKPartitionDescriptor&) const = default;
    bool equals(const CKPartitionDescriptor& other) const { return *this == other; }

    std::uint32_t typeId = 0;
    std::uint16_t id = 0;
    // Pages of the device, both included.
    std::uint16_t firstPage = 0;
    std::uint16_t lastPage = 0;
    std::uint16_t flags = 0;

    Reference rootRef;
    Reference directoryHead;
    Reference directoryTail;
    Reference dataHead;
    Reference dataTail;
    Reference indexHead;
    Reference indexTail;
    Reference freeHead;
    Reference freeTail;
    // The two roots of V2, or the two superblocks of V3.
    PageNumber pageA = 0;
    PageNumber pageB = 0;
    std::uint16_t sequence = 0;
    std::uint16_t usedEighths = 0;

    // The device page that saves a page while it is reprogrammed. Set when V3 mounts, never stored.
    std::uint16_t sparePage = 0;
};

}  // namespace VTR

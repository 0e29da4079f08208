#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "disk/CKPartitionList.h"

// The boot record: one sector with the partition table and the state of wear management. Each new
// one goes into the next of eight slots, so that a write that is cut off leaves the last in force.
namespace VTR {

class IKDOSDisk;

// The slots are the disk's first sectors.
inline constexpr std::uint8_t kBootSlots = 8;

constexpr std::uint8_t nextBootSlotV1(std::uint8_t slot) {
    return (slot + 5) % kBootSlots;
}

// A disk's records follow each other at most this far apart in their sequence numbers, so that
// one that lies further ahead of all the others, in the slot after the nearest of them, has had
// bits of its sequence torn.
inline constexpr std::uint16_t kFarthestNextSequence = 4096;

// For each slot, the one that the store after a record in it writes.
using BootSlotOrder = std::array<std::uint8_t, kBootSlots>;

// No slot shares a page with the one that follows it.
inline constexpr std::array<std::uint8_t, kBootSlots> nextBootSlotV3{4, 5, 6, 7, 1, 2, 3, 0};

// Behind the table. Unlike the rest of the record, these fields are little-endian.
struct BootRecordV1 {
    static constexpr std::size_t kWriteCounts = 200;
};

struct BootRecordV3 {
    static constexpr std::size_t kWriteCounts = 72;
    static constexpr std::size_t kRotations = 136;
    static constexpr std::size_t kSectorUnderRefresh = 200;
};

// Into a record of zeros.
void packPartitionRecordV1(Bytes record, const CKPartitionDescriptor& descriptor);
void packPartitionRecordV3(Bytes record, const CKPartitionDescriptor& descriptor);

bool isIntactRecordV1(ConstBytes record);
bool isIntactRecordV3(ConstBytes record);

// The table starts the data area, and has one record for each place of a partition list.
struct PartitionTableFormat {
    constexpr std::size_t tableBytes() const { return CKPartitionList::kCapacity * recordBytes; }

    std::uint16_t formatWord;
    std::size_t recordBytes;
    void (*pack)(Bytes record, const CKPartitionDescriptor& descriptor);
    CKPartitionDescriptor (*unpack)(ConstBytes record);
    bool (*isIntact)(ConstBytes record);
};

inline constexpr PartitionTableFormat kPartitionTableV1{
    0, 48, packPartitionRecordV1, CKPartitionDescriptor::fromRecordV1, isIntactRecordV1};
inline constexpr PartitionTableFormat kPartitionTableV3{
    1, 16, packPartitionRecordV3, CKPartitionDescriptor::fromRecordV3, isIntactRecordV3};

// Whether a disk that is not mounted has a boot record of that format. A disk finds only the
// records that carry its own kind of checksum.
bool isBootFormatV1(IKDOSDisk& disk);
bool isBootFormatV3(IKDOSDisk& disk);

}  // namespace VTR

#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "disk/IKDOSDisk.h"
#include "disk/WearLedger.h"
#include "support/MemoryFlash.h"

namespace support {

enum class DiskVersion { V1, V3 };

// A DOS disk over a MemoryFlash, with page buffers in the volume manager's shared cache:
//
//     MemoryDisk rig(VHQ::kAT45DB642, DiskVersion::V3);
//     rig.mount();
//     rig.setPartitions({MemoryDisk::partition(VTR::kFileSystemV3, 'B', 8, 263)});
//
// It starts erased and not mounted. It may be destroyed in any state, with no buffer on loan, and
// leaves the volume manager as it found it, with wear management on.
class MemoryDisk {
public:
    static constexpr std::uint8_t kDiskId = 'A';

    // A second disk needs another id, and the two share 128 buffers.
    MemoryDisk(const VHQ::AT45Geometry& geometry, DiskVersion version, std::uint8_t id = kDiskId,
               std::size_t buffers = VTR::CKPageBufferList::kCapacity);
    MemoryDisk(std::unique_ptr<MemoryFlash> flash, DiskVersion version, std::uint8_t id = kDiskId,
               std::size_t buffers = VTR::CKPageBufferList::kCapacity);
    MemoryDisk(const MemoryDisk&) = delete;
    MemoryDisk& operator=(const MemoryDisk&) = delete;
    ~MemoryDisk();

    MemoryFlash& flash() { return *flash_; }

    // These two are other objects after powerOff() and reboot(), and so are the partitions.
    VTR::IKDOSDisk& disk() { return *disk_; }
    VTR::WearLedger& wear() { return *wear_; }

    Result mount();
    Result unmount();

    // Forgets the disk object and its cached sectors without writing a byte, and restores the
    // flash's power. A rule given to failWhen stays. reboot() then mounts the new disk object.
    void powerOff();
    Result reboot();

    // The flags default to writable, not yet formatted, with 32-byte units.
    static VTR::CKPartitionDescriptor partition(
        std::uint16_t typeId, std::uint8_t id, std::uint16_t firstPage, std::uint16_t lastPage,
        std::uint16_t flags = VTR::CKPartitionDescriptor::kWritable);
    Result setPartitions(std::initializer_list<VTR::CKPartitionDescriptor> descriptors);

    // Has a flash sector (1 to 32) of the mounted disk fall due for a refresh with its `writes`-th
    // write from now. The count is stored in a boot record, so it outlasts a reboot.
    Result wearOutAfter(std::uint8_t flashSector, std::uint16_t writes);

private:
    void buildDisk();

    std::unique_ptr<MemoryFlash> flash_;
    DiskVersion version_;
    std::uint8_t id_;
    std::vector<VTR::CKPageBuffer> buffers_;
    std::unique_ptr<VTR::IKDOSDisk> disk_;
    VTR::WearLedger* wear_ = nullptr;
};

}  // namespace support

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fs/IKPartitionChecker.h"
#include "objects/CKDiskFile.h"
#include "support/MemoryDisk.h"
#include "support/TestData.h"
#include "volume/CKPartition.h"

namespace VTR {
std::ostream& operator<<(std::ostream& out, Finding finding);
}

namespace support {

struct FileSystemSetup {
    std::uint16_t typeId = VTR::kFileSystemV3;
    VHQ::AT45Geometry geometry = VHQ::kAT45DB041;
    // Pages of the device.
    std::uint16_t devicePages = 200;
    std::uint32_t unitBytes = 32;
    std::uint16_t firstPage = 8;
    std::size_t buffers = VTR::CKPageBufferList::kCapacity;
};

std::ostream& operator<<(std::ostream& out, const FileSystemSetup& setup);

// What one entry holds. Without the right to read, nothing is known of its content.
struct EntryContent {
    VTR::EntryKind kind = VTR::EntryKind::File;
    std::uint8_t rights = VTR::CKAccess::kReadWrite;
    ByteVector bytes = {};

    bool operator==(const EntryContent&) const = default;
};

// Every entry of a partition by its full path.
using TreeContent = std::map<std::string, EntryContent>;

// Partition "AB:" of a MemoryDisk with the driver of its type, V1 and V2 on a version-1 disk.
// It starts listed in the partition table, and not formatted.
class MemoryFileSystem {
public:
    explicit MemoryFileSystem(const FileSystemSetup& setup);

    MemoryDisk& rig() { return rig_; }
    MemoryFlash& flash() { return rig_.flash(); }
    VTR::IKFileSystem& driver() { return *driver_; }

    // Another object after remount() and reboot().
    VTR::CKPartition& partition();

    // A page of the partition as the flash holds it, while no refresh has moved it.
    VTR::PageBytes storedPage(VTR::PageNumber page);

    // Both have the disk forget its cache. The first leaves a page that passes its checksum.
    void editStoredPage(VTR::PageNumber page, const std::function<void(VTR::PageBytes)>& change);
    void spoilChecksum(VTR::PageNumber page);

    Result format() { return partition().format(); }
    Result mount(bool writable = true);
    Result unmount();
    Result formatAndMount();

    // Unmounts partition and disk in good order, or just loses power, and mounts both again.
    Result remount();
    Result reboot();

    VTR::Finding check() { return driver_->getPartitionChecker().check(&partition()); }

    // Each opens what it needs and closes it again.
    Result create(const std::string& path, VTR::EntryKind kind = VTR::EntryKind::File);
    Result write(const std::string& path, std::uint32_t position, ConstBytes data);
    Result truncate(const std::string& path, std::uint32_t size);
    Expected<ByteVector> read(const std::string& path);
    Expected<std::vector<VTR::CKObjectInfo>> list(const std::string& path);
    Expected<TreeContent> content();

    static Result open(VTR::CKDiskFile& file, const std::string& path, VTR::OpenMode mode);

private:
    Result addContent(const std::string& directory, TreeContent& tree);

    FileSystemSetup setup_;
    std::unique_ptr<VTR::IKFileSystem> ownDriver_;
    VTR::IKFileSystem* driver_;
    MemoryDisk rig_;
};

// A directory's path and a name in it, as one path.
std::string joinPath(const std::string& directory, std::string_view name);

}  // namespace support

#pragma once

#include <memory>
#include <vector>

#include "disk/CKPageBufferList.h"

namespace VTR {

class CKPartition;
class IKDOSDisk;
class IKFileSystem;

// The volume manager: the one object that lists the mounted disks, lends them a page cache, holds
// the file-system drivers and switches wear management. It owns the drivers, but not the disks.
class CKDOS {
public:
    static CKDOS& instance();

    CKDOS(const CKDOS&) = delete;
    CKDOS& operator=(const CKDOS&) = delete;
    virtual ~CKDOS();

    // Names a partition for openPartition and closePartition.
    static constexpr std::uint16_t partitionKey(std::uint8_t diskId, std::uint8_t partitionId) {
        return static_cast<std::uint16_t>(diskId << 8 | partitionId);
    }

    // Empty until an owner of buffers fills it.
    CKPageBufferList& sharedPageBuffers() { return sharedPageBuffers_; }

    IKFileSystem* findFileSystem(std::uint16_t typeId) const;
    IKDOSDisk* findDisk(std::uint8_t id) const;
    bool lists(const IKDOSDisk& disk) const;
    int diskCount() const { return static_cast<int>(disks_.size()); }

    // A disk without a page cache is lent the shared one. A disk whose id is listed already is
    // refused with AlreadyExists, and is left as it was.
    Result mountDisk(IKDOSDisk* disk);

    // Busy while a partition is mounted, unless the write-back finds the medium failed. A disk
    // whose changes could not all be written is unmounted all the same: the answer is then the
    // code of the write that failed, which its lastError() keeps, and the disk is no longer listed.
    // Only an unmount of the disk itself that fails leaves it listed, with the changes that could
    // not be written still in the cache and its partition table still to be stored.
    Result unmountDisk(std::uint8_t id);

    Result openPartition(std::uint16_t key, std::uint8_t flags);

    // Answers the code of a flush that failed, whether or not the partition then unmounts. Open
    // nodes keep the partition mounted unless that flush meets a medium error.
    Result closePartition(std::uint16_t key);

    bool isWearManagementEnabled() const { return wearManagement_; }

    // Switching it on returns once no disk has refresh work left.
    void setWearManagement(bool on, bool checkNow);
    bool checkWearAll();
    bool refreshStepAll();

    // Null when there is no current directory.
    const char* currentDirectoryPath() const;
    Result changeDirectory(const char* path);
    Result closeCurrentDirectory();

    // Gives up the current directory when it lies on this partition.
    void leavePartition(const CKPartition& partition);

    static void releasePathScratch();

private:
    CKDOS();

    void unlist(IKDOSDisk& disk);

    std::vector<IKDOSDisk*> disks_;
    CKPageBufferList sharedPageBuffers_;
    CKPartition* currentPartition_ = nullptr;
    std::vector<std::unique_ptr<IKFileSystem>> fileSystems_;
    bool wearManagement_ = true;
};

}  // namespace VTR

#pragma once

#include <memory>
#include <string_view>

#include "disk/IKDOSDisk.h"
#include "volume/IKFileSystem.h"

namespace VTR {

class CKDirectory;

// Ties a descriptor to its disk, its driver and the tree of its open nodes. Its pages are the
// disk's sectors from firstPage() on.
class CKPartition {
public:
    CKPartition(IKDOSDisk* disk, IKFileSystem* fileSystem);
    CKPartition(const CKPartition&) = delete;
    CKPartition& operator=(const CKPartition&) = delete;
    ~CKPartition();

    IKDOSDisk* disk() const { return disk_; }
    IKFileSystem* fileSystem() const { return fileSystem_; }
    void setFileSystem(IKFileSystem* fileSystem) { fileSystem_ = fileSystem; }
    CKPartitionDescriptor* descriptor() const { return descriptor_; }
    void setDescriptor(CKPartitionDescriptor* descriptor) { descriptor_ = descriptor; }

    IKFileSystemDataStorage* dataStorage() const { return dataStorage_.get(); }
    void setDataStorage(std::unique_ptr<IKFileSystemDataStorage> storage);
    CKDirectory* currentDirectory() const { return currentDirectory_.get(); }
    void setCurrentDirectory(std::unique_ptr<CKDirectory> directory);

    SectorNumber firstPage() const;
    PageNumber getPageCount() const;
    std::uint32_t byteSize() const;
    std::uint32_t usedBytes() const;

    bool isFormatted() const { return descriptor_->hasFlag(CKPartitionDescriptor::kFormatted); }
    bool isMounted() const { return mounted_; }
    void setMounted(bool mounted) { mounted_ = mounted; }
    void setWritable(bool writable) { writable_ = writable; }
    Result checkAccess(OpenMode mode) const;

    // Damaged also clears the descriptor's consistent flag, which only format() sets again.
    Result lastError() const { return lastError_; }
    void setLastError(Result code);

    // Has the driver lay out an empty file system, and stores the partition table. While that table
    // cannot be stored, the partition stays unformatted, as the flash shows it.
    Result format();

    // The driver's mount, then openRoot().
    Result mount();

    CKDirectoryNode* root() const { return root_.get(); }
    Expected<CKDirectoryNode*> openRoot();
    void closeRoot();

    // The tree of open nodes. Unlinking frees the node; the root cannot be unlinked.
    static CKDirectoryNode& linkNode(CKDirectoryNode& parent,
                                     std::shared_ptr<CKDirectoryNode> node);
    static bool unlinkNode(CKDirectoryNode& node);
    static CKDirectoryNode* findChildNode(const CKDirectoryNode& parent, std::string_view name);

    // Opens the node and all its ancestors, or none of them.
    Result openNodeChain(CKDirectoryNode& node, NodeMode mode, bool keepMode);
    void closeNodeChain(CKDirectoryNode& node);

private:
    Result record(Result code);
    Result storeAsUnformatted();

    IKDOSDisk* disk_;
    IKFileSystem* fileSystem_;
    CKPartitionDescriptor* descriptor_ = nullptr;
    std::shared_ptr<CKDirectoryNode> root_;
    bool mounted_ = false;
    bool writable_ = false;
    Result lastError_ = Result::Ok;
    std::unique_ptr<CKDirectory> currentDirectory_;
    std::unique_ptr<IKFileSystemDataStorage> dataStorage_;
};

}  // namespace VTR

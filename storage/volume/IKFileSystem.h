#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "CKDataChunk.h"
#include "disk/PageLease.h"
#include "volume/CKDirectoryNode.h"

namespace VTR {

class CKDiskFile;
class CKDiskObject;
class CKPartition;
class IKPartitionChecker;

// A probe only counts as a user of the entry: it is let in even beside a writer.
enum class OpenMode : std::uint8_t { Probe = 0, Read = 1, Write = 2 };

// What a driver keeps for one mounted partition. The partition owns it.
class IKFileSystemDataStorage {
public:
    explicit IKFileSystemDataStorage(std::int32_t typeId) : typeId_(typeId) {}
    virtual ~IKFileSystemDataStorage() = default;

    std::int32_t typeId() const { return typeId_; }

private:
    std::int32_t typeId_;
};

// A read is whole or refused. The count is the bytes read; with BeyondEnd, the bytes there are.
struct [[nodiscard]] ReadOutcome {
    Result result = Result::Ok;
    std::uint32_t count = 0;
};

// A flash file-system driver. One object serves every partition of its type. Paths are full paths
// such as "AB:dir/file". Every operation but the listing also leaves its code in lastError().
class IKFileSystem {
public:
    virtual ~IKFileSystem() = default;

    Result lastError() const { return lastError_; }

    virtual std::uint16_t getFileSystemType() const = 0;
    virtual IKPartitionChecker& getPartitionChecker() = 0;

    // Lays out an empty file system. CKPartition::format records it in the partition table.
    virtual Result format(CKPartition& partition) = 0;
    virtual std::unique_ptr<IKFileSystemDataStorage> createDataStorage(CKPartition& partition) = 0;

    // Prepares a formatted partition, finishing or undoing what a power cut interrupted.
    virtual Result mount(CKPartition& partition) = 0;
    virtual Expected<std::shared_ptr<CKDirectoryNode>> openRoot(CKPartition& partition) = 0;

    // These three answer an open node, for close().
    virtual Expected<CKDirectoryNode*> createDirectory(CKPartition& partition,
                                                       std::string_view path) = 0;
    virtual Expected<CKDirectoryNode*> createFile(CKPartition& partition,
                                                  std::string_view path) = 0;
    virtual Expected<CKDirectoryNode*> open(CKPartition& partition, std::string_view path,
                                            OpenMode mode) = 0;
    virtual Result close(CKPartition& partition, CKDirectoryNode* node) = 0;

    // Frees the node and its ancestors, as far as nobody holds them open.
    virtual Result releaseNodes(CKPartition& partition, CKDirectoryNode* node) = 0;

    virtual bool exists(CKPartition& partition, std::string_view path) = 0;
    virtual Reference getNodeAddress(CKPartition& partition, const CKDirectoryNode& node) = 0;

    // No driver removes entries: NotSupported.
    virtual Result remove(CKPartition& partition, std::string_view path) = 0;

    // No rights when the object cannot be opened.
    virtual CKAccess getAccess(CKPartition& partition, CKDiskObject& object) = 0;
    virtual Result setAccess(CKPartition& partition, CKDiskObject& object, CKAccess rights) = 0;
    virtual Result rename(CKPartition& partition, CKDiskObject& object, const char* newName) = 0;
    virtual Result exchangeNames(CKPartition& partition, CKDiskObject& a, CKDiskObject& b) = 0;

    virtual ReadOutcome read(CKPartition& partition, CKDiskFile& file, Bytes buffer) = 0;
    virtual Result write(CKPartition& partition, CKDiskFile& file, ConstBytes data) = 0;

    // Several writes as one change. A driver that cannot do that answers MediumError.
    virtual Result writeChunks(CKPartition& partition, CKDiskFile& file,
                               std::span<const CKDataChunk> chunks);

    virtual Result seek(CKPartition& partition, CKDiskFile& file, std::uint32_t position) = 0;
    virtual Result rewind(CKPartition& partition, CKDiskFile& file) = 0;

    // Only ever shrinks a file, and leaves the position at the new end.
    virtual Result truncate(CKPartition& partition, CKDiskFile& file, std::uint32_t newSize) = 0;

    // Lists the directory that the handle holds open, in creation order. NotFound ends the list.
    virtual Result readFirstEntry(CKObjectInfo& info, CKPartition& partition,
                                  CKDiskFile& directory) = 0;
    virtual Result readNextEntry(CKObjectInfo& info, CKPartition& partition,
                                 CKDiskFile& directory) = 0;

    // Ends the loan of a changed sector by writing it to the flash at once.
    static Result releaseSector(CKPartition& partition, PageLease lease);

protected:
    Result record(Result code) { return lastError_ = code; }

    template <typename T>
    Expected<T> record(Expected<T> answer) {
        lastError_ = answer.error();
        return answer;
    }

private:
    Result lastError_ = Result::Ok;
};

}  // namespace VTR

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "objects/Paths.h"
#include "volume/CKDirectoryNode.h"
#include "volume/CKFilePosition.h"

namespace VTR {

// Counted from the start, back from the end, or from the position.
enum class SeekOrigin : int { Start = 0, End = 1, Current = 2 };

// A file or directory named by its path. It finds the partition and forwards to its driver.
// Every operation leaves its code in lastError().
//
// fullPath, relativeDirectory and relativePath answer a text that lasts until the next such call
// on any object, or until any object is destroyed.
class CKDiskObject {
public:
    CKDiskObject() = default;
    CKDiskObject(const CKDiskObject&) = delete;
    CKDiskObject& operator=(const CKDiskObject&) = delete;
    virtual ~CKDiskObject();

    virtual Result lastError() const { return lastError_; }

    virtual Result setPath(const char* path);

    // Null while no path is set.
    const char* name();
    const char* directory();
    const char* fullPath();

    // Null without a current directory too.
    const char* relativeDirectory();
    const char* relativePath();

    // Only an open object knows these: looking a path up takes a directory object.
    virtual Result getInfo(CKObjectInfo& info);
    virtual Result lookupInfo(const char* path, CKObjectInfo& info);
    virtual bool isDirectory() { return isOfKind(EntryKind::Directory); }
    virtual bool isFile() { return isOfKind(EntryKind::File); }
    std::uint32_t size();

    // Whether the entry opens for reading.
    bool isAvailable();

    // Busy while this object holds the entry open, or another holds it for writing alone, or the
    // entry or a directory above it is open as often as a node can be; NotFound for an entry that
    // does not open for reading for any other reason. A writer admitted beside readers leaves the
    // node shared, as theirs is, and no node tells it from them: the removal then goes on to the
    // driver, and answers what the driver does.
    virtual Result remove();
    virtual Result rename(const char* newName);
    CKAccess getAccess();
    Result setAccess(CKAccess rights);

    // Nothing for a negative distance from an end, or a position beyond 32 bits.
    std::optional<std::uint32_t> seekTarget(std::int32_t offset, SeekOrigin origin,
                                            std::uint32_t size) const;

    // For the drivers: the node that the object holds open, if any, and where it stands in it.
    CKDirectoryNode* node() const { return node_.lock().get(); }
    CKFilePosition& position() { return position_; }

protected:
    Result record(Result code) { return lastError_ = code; }

    // The drive of the open node, or else the one that the path names.
    Expected<Drive> resolveDriveRecorded();

    void hold(CKPartition& partition, CKDirectoryNode& node);
    void letGo();

private:
    struct Path {
        std::string directory;
        std::string name;
    };

    Result parsePath(const std::string& text);
    bool hasPath();
    bool isOfKind(EntryKind kind);

    std::weak_ptr<CKDirectoryNode> node_;
    CKPartition* partitionOfNode_ = nullptr;
    std::optional<Path> path_;
    Result lastError_ = Result::Ok;
    CKFilePosition position_;
};

}  // namespace VTR

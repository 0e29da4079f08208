#pragma once

#include <memory>

#include "fs/FileCursor.h"
#include "fs/OpenNode.h"

namespace VTR {

// What the three drivers do alike: the frame of a format, paths and nodes, creation, rights and
// listing. Each version supplies its FlashVolume, its layout and its file operations.
class FlashFileSystem : public IKFileSystem {
public:
    Result format(CKPartition& partition) override;

    Expected<std::shared_ptr<CKDirectoryNode>> openRoot(CKPartition& partition) override;
    Expected<CKDirectoryNode*> open(CKPartition& partition, std::string_view path,
                                    OpenMode mode) override;
    Result close(CKPartition& partition, CKDirectoryNode* node) override;
    Result releaseNodes(CKPartition& partition, CKDirectoryNode* node) override;
    bool exists(CKPartition& partition, std::string_view path) override;
    Reference getNodeAddress(CKPartition& partition, const CKDirectoryNode& node) override;

    Expected<CKDirectoryNode*> createDirectory(CKPartition& partition,
                                               std::string_view path) override;
    Expected<CKDirectoryNode*> createFile(CKPartition& partition, std::string_view path) override;

    CKAccess getAccess(CKPartition& partition, CKDiskObject& object) override;
    Result setAccess(CKPartition& partition, CKDiskObject& object, CKAccess rights) override;

    Result rewind(CKPartition& partition, CKDiskFile& file) override;
    Result readFirstEntry(CKObjectInfo& info, CKPartition& partition,
                          CKDiskFile& directory) override;
    Result readNextEntry(CKObjectInfo& info, CKPartition& partition,
                         CKDiskFile& directory) override;

    // NotSupported, unless a version says otherwise.
    Result remove(CKPartition& partition, std::string_view path) override;
    Result rename(CKPartition& partition, CKDiskObject& object, const char* newName) override;
    Result exchangeNames(CKPartition& partition, CKDiskObject& a, CKDiskObject& b) override;

    // The entries on either side of one in its directory.
    Expected<DirectoryTree::Neighbours> findPreviousSibling(CKPartition& partition,
                                                            Reference entry);

protected:
    using Volume = std::unique_ptr<FlashVolume>;

    // What a version supplies.

    virtual Volume volumeOf(CKPartition& partition) = 0;

    // Writes the empty file system. OutOfRange, with nothing written, for a size it cannot have.
    virtual Result layOut(CKPartition& partition) = 0;

    // Whether a path may go on like this from the start of a component.
    virtual bool isWellFormed(std::string_view remainder) const;

    // The code with which a listing reports a page that it cannot read.
    virtual Result listingError(Result /*cause*/) const { return Result::Damaged; }

    virtual Expected<CKDirectoryNode*> createNode(CKPartition& partition, std::string_view path,
                                                  EntryKind kind);

    // What the versions build on.

    // The volume, ready for an operation that needs this access to the partition.
    Expected<Volume> enter(CKPartition& partition, OpenMode mode);

    // Which components of a path must allow reading. Reaching an entry's rights takes that right
    // of the directories above it only, so that rights taken away can be given back.
    enum class ReadRight { OnEveryComponent, OnDirectoriesAbove };

    Expected<OpenNode> openPath(FlashVolume& volume, std::string_view path, OpenMode mode,
                                ReadRight needed = ReadRight::OnEveryComponent);

    // The node that the object holds, or else a probe of its path.
    Expected<OpenNode> nodeOf(FlashVolume& volume, CKDiskObject& object, ReadRight needed);

    // Runs a step of a cursor, and moves the handle only when the step succeeds.
    Result moveCursor(CKPartition& partition, CKDiskFile& file,
                      const std::function<Result(FileCursor&)>& step);

    // A name that an entry may be given.
    static bool isValidName(std::string_view name);
    static bool holdsFile(const CKDiskFile& file);

private:
    Expected<CKDirectoryNode*> walk(FlashVolume& volume, std::string_view components,
                                    ReadRight needed);
    Result changeAccess(CKPartition& partition, CKDiskObject& object, CKAccess rights);
    Result listEntry(CKObjectInfo& info, CKPartition& partition, CKDiskFile& directory,
                     std::uint32_t listed);
};

}  // namespace VTR

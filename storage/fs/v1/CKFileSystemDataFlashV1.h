#pragma once

#include "fs/FlashFileSystem.h"
#include "fs/v1/CKPartitionCheckerV1.h"

namespace VTR {

class V1FileEditor;

// The first file system. It rewrites pages in place and keeps its header in the partition record
// of a version-1 disk. An operation that fails leaves what it has done so far, and nothing is
// promised across a power cut.
class CKFileSystemDataFlashV1 : public FlashFileSystem {
public:
    std::uint16_t getFileSystemType() const override { return kFileSystemV1; }
    CKPartitionCheckerV1& getPartitionChecker() override { return checker_; }

    // V1 keeps no run-time state: asking for it is a fatal error.
    std::unique_ptr<IKFileSystemDataStorage> createDataStorage(CKPartition& partition) override;
    // OutOfMemory where the disk's cache is too small for V1's steps; nothing is read.
    Result mount(CKPartition& partition) override;

    Result remove(CKPartition& partition, std::string_view path) override;

    // InvalidArgument for a request that is empty, or a read that does not lie within the file.
    ReadOutcome read(CKPartition& partition, CKDiskFile& file, Bytes buffer) override;
    Result write(CKPartition& partition, CKDiskFile& file, ConstBytes data) override;
    Result seek(CKPartition& partition, CKDiskFile& file, std::uint32_t position) override;
    Result truncate(CKPartition& partition, CKDiskFile& file, std::uint32_t newSize) override;

    // Adds to the size of a directory, in its entry and its node.
    Result growEntrySize(CKPartition& partition, CKDirectoryNode& directory, std::int32_t bytes);

    // Whether all pages of an open file can be read: InvalidArgument for one of the wrong type.
    Result verifyFileChain(CKPartition& partition, CKDiskFile& file);

    static Reference rootReference(const CKPartition& partition);

    // Makes an empty page whose links are that partition's mark of an open end.
    static void initPageOfPartition(const CKPartition& partition, PageBytes page, PageType type);

private:
    Volume volumeOf(CKPartition& partition) override;
    Result layOut(CKPartition& partition) override;
    Expected<CKDirectoryNode*> createNode(CKPartition& partition, std::string_view path,
                                          EntryKind kind) override;

    Result readFile(CKPartition& partition, CKDiskFile& file, Bytes buffer);
    Result editFile(CKPartition& partition, CKDiskFile& file,
                    const std::function<Result(V1FileEditor&)>& edit);

    CKPartitionCheckerV1 checker_;
};

}  // namespace VTR

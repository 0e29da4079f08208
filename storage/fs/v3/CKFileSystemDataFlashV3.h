#pragma once

#include "CegProgress.h"
#include "fs/TransactionalFileSystem.h"
#include "fs/v3/CKPartitionCheckerV3.h"

namespace VTR {

// The third file system, and the one that the volume manager registers. Every change is a
// transaction that survives a power cut, a torn page included. Reads and writes report their
// progress.
class CKFileSystemDataFlashV3 : public TransactionalFileSystem, public CegProgress {
public:
    std::uint16_t getFileSystemType() const override { return kFileSystemV3; }
    CKPartitionCheckerV3& getPartitionChecker() override { return checker_; }
    std::unique_ptr<IKFileSystemDataStorage> createDataStorage(CKPartition& partition) override;

    // The object's path follows the new name.
    Result rename(CKPartition& partition, CKDiskObject& object, const char* newName) override;

    // AccessDenied unless they are two entries of one directory.
    Result exchangeNames(CKPartition& partition, CKDiskObject& a, CKDiskObject& b) override;

    ReadOutcome read(CKPartition& partition, CKDiskFile& file, Bytes buffer) override;
    Result write(CKPartition& partition, CKDiskFile& file, ConstBytes data) override;

    // Each chunk starts within the file as the chunks before it have left it.
    Result writeChunks(CKPartition& partition, CKDiskFile& file,
                       std::span<const CKDataChunk> chunks) override;

    // Steps for removing an entry, which no operation puts together. scheduleChainFree begins a
    // transaction whose commit frees a closed file's content, but leaves its entry alone. Any
    // operation other than these rolls that transaction back.
    Result scheduleChainFree(CKPartition& partition, CKDiskFile& file);
    Result removeDirectorySlot(CKPartition& partition, Reference directory, std::string_view path);
    Result commitTransaction(CKPartition& partition);

private:
    class CommitProgress;

    Volume volumeOf(CKPartition& partition) override;
    Result layOut(CKPartition& partition) override;
    bool acceptsSize(const CKPartition& partition) const override;
    Result recoverAtMount(CKPartition& partition) override;
    bool isWellFormed(std::string_view remainder) const override;
    Result listingError(Result cause) const override;

    // V3Names.cpp
    Result giveName(CKPartition& partition, CKDiskObject& object, const char* newName);
    Result swapNames(CKPartition& partition, CKDiskObject& a, CKDiskObject& b);

    CKPartitionCheckerV3 checker_;
};

}  // namespace VTR

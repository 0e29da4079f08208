#pragma once

#include "fs/TransactionalFileSystem.h"
#include "fs/v2/CKPartitionCheckerV2.h"

namespace VTR {

// The second file system. Every change is a transaction that survives a power cut between two
// page programs, and on a memory of one sector to a page also one that tears a program. It keeps
// its header in the partition record of a version-1 disk.
class CKFileSystemDataFlashV2 : public TransactionalFileSystem {
public:
    std::uint16_t getFileSystemType() const override { return kFileSystemV2; }
    CKPartitionCheckerV2& getPartitionChecker() override { return checker_; }
    std::unique_ptr<IKFileSystemDataStorage> createDataStorage(CKPartition& partition) override;

private:
    Volume volumeOf(CKPartition& partition) override;
    Result layOut(CKPartition& partition) override;
    bool acceptsSize(const CKPartition& partition) const override;
    Result recoverAtMount(CKPartition& partition) override;

    CKPartitionCheckerV2 checker_;
};

}  // namespace VTR

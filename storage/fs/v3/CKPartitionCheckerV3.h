#pragma once

#include "fs/PartitionChecker.h"

namespace VTR {

// Checks a V3 partition: its superblocks, lists, recycled stacks and counts.
//
// A check reloads the descriptor's superblock pages and sequence from the flash, and the whole
// header, after a flush of the disk, when the partition is not mounted.
class CKPartitionCheckerV3 : public PartitionChecker {
public:
    CKPartitionCheckerV3() : PartitionChecker(kFileSystemV3) {}

    bool verify(CKPartition& partition) override;

private:
    class Inspection;

    Finding checkStructures(CKPartition& partition, PageMap& pageMap) override;
};

}  // namespace VTR

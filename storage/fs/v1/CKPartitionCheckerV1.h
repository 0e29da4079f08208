#pragma once

#include "fs/PartitionChecker.h"

namespace VTR {

// Checks that every page of a V1 partition stands in exactly one sound list.
class CKPartitionCheckerV1 : public PartitionChecker {
public:
    CKPartitionCheckerV1() : PartitionChecker(kFileSystemV1) {}

    bool verify(CKPartition& partition) override;

    // Copies the flags and every page, but not the list ends, to another partition of the same
    // disk. OutOfRange, with nothing copied, when the target is the smaller one.
    static Result copyPartition(CKPartition& target, CKPartition& source);

private:
    Finding checkStructures(CKPartition& partition, PageMap& pageMap) override;
};

}  // namespace VTR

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

    // V1 takes a directory page at the head of the list and moves it to the tail once it is full,
    // and it removes no entry, so page 0 follows the head or no page.
    bool pageZeroMayFollowAnyPage() const override { return false; }
};

}  // namespace VTR

#pragma once

#include "fs/PartitionChecker.h"

namespace VTR {

class V2MappedPages;

// Checks that every page of a V2 partition is a root, a table, or stands in exactly one sound list.
class CKPartitionCheckerV2 : public PartitionChecker {
public:
    CKPartitionCheckerV2() : PartitionChecker(kFileSystemV2) {}

    bool verify(CKPartition& partition) override;

    // Leaves out the roots and the pages that no list holds.
    Finding checkListsOnly(CKPartition* partition);

private:
    Finding checkStructures(CKPartition& partition, PageMap& pageMap) override;

    static Finding checkRoots(V2MappedPages& pages, PageMap& pageMap);
    static Finding checkRoot(PartitionPages& pages, PageMap& pageMap, PageNumber root,
                             bool isCurrent);
};

}  // namespace VTR

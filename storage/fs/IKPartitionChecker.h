#pragma once

namespace VTR {

class CKPartition;

// What a checker has found. These numbers are not result codes. A "root" is a superblock in V3.
// clang-format off
enum class [[nodiscard]] Finding : int {
    Consistent = 0,
    // In V3 also: no superblock.
    NoPartition = 1,
    NoDisk = 2,
    NoDescriptor = 3,
    FreeListBroken = 4,
    IndexListBroken = 5,
    DirectoryListBroken = 6,
    DataListBroken = 7,
    SystemAreaBroken = 8,
    UnclaimedPage = 9,
    TransactionOpen = 11,
    CommitUnfinished = 12,
    OtherRootUnsound = 13,
    WrongFileSystem = 14,
    NotASystemPage = 15,
    RootUnreadable = 16,
    WrongSequenceParity = 17,
    IndexStackBroken = 18,
    DirectoryStackBroken = 19,
    DataStackBroken = 20,
    WrongFreeCount = 21,
    EntryPending = 22,
    WrongUsedCount = 23,
};
// clang-format on

// Examines whether the structures of a partition, mounted or not, are consistent. It mends
// nothing.
class IKPartitionChecker {
public:
    virtual ~IKPartitionChecker() = default;

    virtual Finding check(CKPartition* partition) = 0;

    // Whether every logical page reads and check() finds nothing.
    [[nodiscard]] virtual bool verify(CKPartition& partition) = 0;
};

}  // namespace VTR

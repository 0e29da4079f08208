#pragma once

#include "fs/FlashVolume.h"

namespace VTR {

// The run-time state that V2 and V3 have in common.
struct TransactionalDataStorage : IKFileSystemDataStorage {
    using IKFileSystemDataStorage::IKFileSystemDataStorage;

    // From the start of a transaction until it is committed, or has been recovered from.
    bool unfinished = false;
    // A recovery has got back to the committed pages, but found no free list to be made from their
    // lists. What was committed can be read, and nothing can be changed.
    bool listsDamaged = false;
};

// The partition's run-time state, which is of the type that its driver made.
template <typename DataStorage>
DataStorage& dataStorageOf(const CKPartition& partition) {
    CKPCErrorManager::require(partition.dataStorage() != nullptr);
    return static_cast<DataStorage&>(*partition.dataStorage());
}

// The last step of a recovery, once both copies of the map are equal on the flash.
Result recoverFreeList(PartitionPages& pages);

// Whether the disk's last operation failed for another reason than what the medium holds.
bool deviceFailed(const IKDOSDisk& disk);

// The free pages that a write of so many pages of data must find. Besides the data they pay for
// index entries, for the copies of pages and for the version's own bookkeeping.
std::uint64_t pagesNeeded(std::uint64_t dataPages, unsigned systemPages);
std::uint64_t pagesNeededForWrite(std::uint64_t bytes, unsigned systemPages);
std::uint64_t pagesNeededForChunks(std::span<const CKDataChunk> chunks, unsigned systemPages);

// The inverse, in bytes of data.
std::uint32_t bytesThatFit(std::uint32_t pages, unsigned systemPages);

// A volume whose changes take effect wholly or not at all.
//
// A failed change is treated as the power cut it might have been: what has not reached the flash
// is forgotten, and the recovery that a mount would run decides. That happens at once, and again
// before each later operation for as long as the medium does not allow it.
class TransactionalVolume : public FlashVolume {
public:
    std::uint16_t nextChangeSequence() override { return pages().descriptor().sequence; }
    Result checkRoomToWrite(std::uint64_t bytes) override;
    Result checkRoomForChunks(std::span<const CKDataChunk> chunks) override;
    Result checkRoomToRemove(std::uint32_t bytes) override;

    Result transact(const Change& change) override;
    Result settle() override;

    Result beginTransaction();
    Result commitTransaction();

protected:
    virtual unsigned systemPages() const = 0;

    virtual Result writeBegin() = 0;
    virtual Result writeCommit() = 0;

    // Returns to what the flash holds, from any point of the two above.
    virtual Result recoverFromFailure() = 0;

private:
    TransactionalDataStorage& progress();
    PageNumber freePages();
    Result checkFreePages(std::uint64_t needed);
};

}  // namespace VTR

#pragma once

#include <functional>

#include "fs/SlotAllocator.h"

namespace VTR {

// A mounted partition as one version of the file system handles it: the seam under the code that
// all versions share. A driver makes one for each operation; what lasts longer is kept in the
// partition. The defaults are those of a version without transactions.
class FlashVolume {
public:
    using Change = std::function<Result()>;

    virtual ~FlashVolume() = default;

    virtual PartitionPages& pages() = 0;
    virtual SlotAllocator& slots() = 0;

    // The number with which a changed entry is stamped.
    virtual std::uint16_t nextChangeSequence() = 0;

    // NoSpace when a change of that size may not even start.
    virtual Result checkRoomToWrite(std::uint64_t /*bytes*/) { return Result::Ok; }
    virtual Result checkRoomForChunks(std::span<const CKDataChunk> /*chunks*/) {
        return Result::Ok;
    }
    virtual Result checkRoomToRemove(std::uint32_t /*bytes*/) { return Result::Ok; }

    // Runs a change. With transactions, it takes effect wholly or not at all.
    virtual Result transact(const Change& change) { return change(); }

    // Deals with what a failed change has left. Every operation starts with this.
    virtual Result settle() { return Result::Ok; }
};

}  // namespace VTR

#include "volume/IKFileSystem.h"

#include "volume/CKPartition.h"

namespace VTR {

Result IKFileSystem::writeChunks(CKPartition& /*partition*/, CKDiskFile& /*file*/,
                                 std::span<const CKDataChunk> /*chunks*/) {
    return record(Result::MediumError);
}

Result IKFileSystem::releaseSector(CKPartition& partition, PageLease lease) {
    return partition.disk()->writeSectorThrough(std::move(lease));
}

}  // namespace VTR

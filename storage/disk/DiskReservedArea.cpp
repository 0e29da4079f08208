// IKDOSDisk: the plain data behind the partitions.

#include <algorithm>

#include "Arithmetic.h"
#include "disk/IKDOSDisk.h"
#include "volume/CKPartition.h"

namespace VTR {

// The last-listed partition need not be the last on the disk, so every one of them is looked at.
bool IKDOSDisk::isReserved(SectorNumber first, std::size_t count) const {
    if (first < kFirstReservedSector || partitionsEnd() != kFirstReservedSector) return false;
    const std::size_t end = first + std::max<std::size_t>(count, 1);
    return std::ranges::none_of(partitions_, [&](const auto& partition) {
        const std::size_t start = partition->firstPage();
        return start < end && first < start + partition->getPageCount();
    });
}

Result IKDOSDisk::writeReservedArea(SectorNumber sector, ConstBytes data) {
    const std::size_t count = divideRoundingUp(data.size(), kPageDataBytes);
    CKPCErrorManager::require(isReserved(sector, count) && sector + count <= kReservedAreaEnd);
    for (; !data.empty(); ++sector) {
        auto lease = getSector(sector);
        if (!lease) return lease.error();
        const ConstBytes piece = data.first(std::min(data.size(), kPageDataBytes));
        std::ranges::copy(piece, dataArea(lease->image()).begin());
        markSectorDirty(std::move(*lease));
        data = data.subspan(piece.size());
    }
    return record(flushSectors());
}

Result IKDOSDisk::readReservedArea(SectorNumber sector, Bytes out) {
    Result outcome = Result::Ok;
    for (; !out.empty(); ++sector) {
        const auto lease = getSector(sector);
        if (!lease) return lease.error();
        if (!lease->isIntact()) outcome = Result::CheckFailed;
        const std::size_t length = std::min(out.size(), kPageDataBytes);
        std::ranges::copy(dataArea(lease->image()).first(length), out.begin());
        out = out.subspan(length);
    }
    return record(outcome);
}

}  // namespace VTR

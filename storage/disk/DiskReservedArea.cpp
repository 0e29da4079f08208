// IKDOSDisk: the plain data behind the partitions.

#include <algorithm>

#include "Arithmetic.h"
#include "disk/IKDOSDisk.h"

namespace VTR {

bool IKDOSDisk::isReserved(SectorNumber sector) const {
    return sector >= kFirstReservedSector && partitionsEnd() == kFirstReservedSector;
}

Result IKDOSDisk::writeReservedArea(SectorNumber sector, ConstBytes data) {
    CKPCErrorManager::require(isReserved(sector) &&
                              sector + divideRoundingUp(data.size(), kPageDataBytes) <=
                                  kReservedAreaEnd);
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

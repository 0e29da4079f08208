#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "support/MemoryDisk.h"
#include "support/TestData.h"
#include "volume/CKDOS.h"
#include "volume/CKPartition.h"

#define ASSERT_OK(step) ASSERT_EQ(step, Result::Ok)
#define EXPECT_OK(step) EXPECT_EQ(step, Result::Ok)

namespace disk_testing {

using namespace support;
using namespace VHQ;
using namespace VTR;
using Cut = MemoryFlash::Cut;
using Operation = MemoryFlash::Operation;
using Transfer = MemoryFlash::Transfer;

struct DiskKind {
    DiskVersion version;
    AT45Geometry geometry;

    std::string name() const {
        return (version == DiskVersion::V1 ? "V1_" : "V3_") + std::to_string(geometry.pageSize);
    }
};

inline constexpr DiskKind kEveryKind[] = {
    {DiskVersion::V1, kAT45DB041}, {DiskVersion::V1, kAT45DB161}, {DiskVersion::V1, kAT45DB642},
    {DiskVersion::V3, kAT45DB041}, {DiskVersion::V3, kAT45DB161}, {DiskVersion::V3, kAT45DB642}};

inline constexpr auto kByName = [](const auto& info) { return info.param.name(); };

inline CKDOS& dos() {
    return CKDOS::instance();
}

// A sector with the disk's checksum, the same for the same seed.
inline PageImage sectorImage(const IKDOSDisk& disk, std::uint32_t seed) {
    PageImage image;
    std::ranges::copy(randomBytes(image.size(), seed), image.begin());
    disk.setChecksum(image);
    return image;
}

// Changes a sector in the cache.
inline Result put(IKDOSDisk& disk, SectorNumber sector, std::uint32_t seed) {
    auto lease = disk.getBlankSector(sector);
    if (!lease) return lease.error();
    std::ranges::copy(sectorImage(disk, seed), lease->image().begin());
    disk.markSectorDirty(std::move(*lease));
    return Result::Ok;
}

// Changes a sector on the flash, past the cache.
inline Result write(IKDOSDisk& disk, SectorNumber sector, std::uint32_t seed) {
    PageImage image = sectorImage(disk, seed);
    return disk.writeSector(sector, image);
}

// Whether a sector, read through the cache, is the one of that seed.
inline bool holds(IKDOSDisk& disk, SectorNumber sector, std::uint32_t seed) {
    const auto lease = disk.getIntactSector(sector);
    return lease && std::ranges::equal(lease->image(), sectorImage(disk, seed));
}

// The sectors of the pages first..last as the disk delivers them. Empty when a read fails.
inline ByteVector contentOf(IKDOSDisk& disk, std::uint16_t first, std::uint16_t last) {
    ByteVector content((last - first + 1) * disk.pageSize());
    SectorNumber sector = first * disk.sectorsPerPage();
    for (std::size_t at = 0; at < content.size(); at += kPageBytes) {
        if (failed(disk.readSector(sector++, Bytes(content).subspan(at).first<kPageBytes>()))) {
            return {};
        }
    }
    return content;
}

// One partition 'B', with its last page as the spare page. File system V3 names that at each mount.
inline void nameSparePage(IKDOSDisk& disk) {
    CKPartitionDescriptor* descriptor = disk.partitionList().descriptorAt(0);
    descriptor->sparePage = descriptor->lastPage;
}

inline void mountWithPartition(MemoryDisk& rig, std::uint16_t lastPage = 2047) {
    ASSERT_OK(rig.mount());
    ASSERT_OK(rig.setPartitions({MemoryDisk::partition(kFileSystemV3, 'B', 8, lastPage)}));
    nameSparePage(rig.disk());
}

inline std::size_t finishRefreshes(IKDOSDisk& disk) {
    std::size_t steps = 0;
    while (disk.refreshStep()) ++steps;
    return steps;
}

inline void failPrograms(MemoryFlash& flash, Result status = Result::Ok) {
    flash.failWhen([](const Transfer& transfer) { return transfer.programs(); }, status);
}

// Sets a little-endian field of the record in force on the flash.
inline void patchBootRecordV3(MemoryDisk& rig, std::size_t at, std::uint16_t value) {
    const Bytes record = rig.flash().unit(rig.disk().bootSlot());
    storeLittle16(record, at, value);
    storeLittle16(record, 6, referenceModbus(record.subspan(8)));
}

// The first pages of a flash, to be put back.
class Snapshot {
public:
    Snapshot(MemoryFlash& flash, std::size_t pages)
        : flash_(flash), bytes_(copyOf(Bytes(flash.memory()).first(pages * flash.pageSize()))) {}

    void restore() const { std::ranges::copy(bytes_, flash_.memory().begin()); }

private:
    MemoryFlash& flash_;
    ByteVector bytes_;
};

}  // namespace disk_testing

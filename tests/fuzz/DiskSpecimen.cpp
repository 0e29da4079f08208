/*
 * Builds a small DOS partition in memory, fills it through the file system driver, and has
 * Specimen keep images of it at rest and cut off in mid-change. The constructor's order matters:
 * the disk is formatted, populated, remounted and checked before the resting state is kept, and
 * the interruptions are replayed from that state. Specimen calls back into roleOf to group the
 * blocks by kind and into seal to renew a damaged block's checksum.
 */
#include "DiskSpecimen.h"

#include "disk/BootRecord.h"
#include "fs/v3/CKFileSystemDataFlashV3.h"
#include "fs/v3/V3Volume.h"
#include "volume/CKDOS.h"

namespace fuzz {
namespace {

using namespace VTR;
using support::randomBytes;

// Enough for two map pages.
constexpr unsigned kPartitionPages = 176;
// So few that sectors are evicted in the middle of a transaction.
constexpr std::size_t kBuffers = 8;

support::FileSystemSetup setupOf(std::uint16_t typeId, const VHQ::AT45Geometry& geometry,
                                 std::uint32_t unitBytes) {
    // Keeps the partition at the same number of bytes whatever the flash: where a flash page holds
    // two pages of kPageBytes, 176 pages become 88 flash pages.
    const auto pages = static_cast<std::uint16_t>(kPartitionPages * kPageBytes / geometry.pageSize);
    return {.typeId = typeId,
            .geometry = geometry,
            .devicePages = pages,
            .unitBytes = unitBytes,
            .buffers = kBuffers};
}

// The boot slots and the flash sector of the partition, all through which a refresh moves it.
std::uint16_t sectorsInUse(const VHQ::AT45Geometry& geometry) {
    // Counted in blocks of kPageBytes, as Specimen numbers them, so a flash page of twice that
    // size counts as two.
    return (geometry.pagesInSector0 + geometry.pagesInSector1) * (geometry.pageSize / kPageBytes);
}

void succeed(Result result) {
    expect(!failed(result), "an undamaged disk does as it is told");
}

}  // namespace

DiskSpecimen::DiskSpecimen(std::uint16_t typeId, const VHQ::AT45Geometry& geometry,
                           std::uint32_t unitBytes)
    : Specimen(kPageBytes, sectorsInUse(geometry)),
      typeId_(typeId),
      fs_(setupOf(typeId, geometry, unitBytes)) {
    // The specimens share one page cache. Each adds its buffers here and none takes them away, so
    // expectAllReleased can compare the cache with the sum.
    buffersOfAll += kBuffers;
    succeed(fs_.formatAndMount());
    populate(unitBytes);
    // V1 holds changes back until an unmount, so the remount brings them to the flash before the
    // check and before the state is kept.
    succeed(fs_.remount());
    expect(fs_.check() == Finding::Consistent, "the populated disk is consistent");
    keepRestingState();
    keepInterruptions();
}

void DiskSpecimen::powerOn() {
    succeed(fs_.reboot());
}

void DiskSpecimen::populate(std::uint32_t unitBytes) {
    // The first entry is the root, which formatting has already made.
    for (const char* path : std::span(kDirectories).subspan(1)) {
        succeed(fs_.create(path, EntryKind::Directory));
    }
    for (const char* path : kFiles) succeed(fs_.create(path));
    // What the units of one index entry hold. "AB:long" thus fills two entries and runs 40 bytes
    // into a third, while "AB:dir/sub/deep" fills exactly one.
    const std::uint32_t indexedBytes = IndexEntry::kUnits * unitBytes;
    succeed(fs_.write("AB:short", 0, randomBytes(20, 1)));
    succeed(fs_.write("AB:long", 0, randomBytes(2 * indexedBytes + 40, 2)));
    succeed(fs_.write("AB:shrunk", 0, randomBytes(1200, 3)));
    succeed(fs_.write("AB:dir/sub/deep", 0, randomBytes(indexedBytes, 4)));
    if (isV3()) {
        shrinkRecycling("AB:shrunk");
    } else {
        succeed(fs_.truncate("AB:shrunk", 100));
    }
    // For V3 this is also the transaction that follows the pretended page count and stores the
    // true one.
    succeed(fs_.write("AB:dir/unit", 0, randomBytes(unitBytes, 5)));
}

// V3 recycles only with thousands of free pages, which would make every run slow. So it is told
// that it has them for one transaction, and the next one stores the true count.
void DiskSpecimen::shrinkRecycling(const char* path) {
    constexpr std::uint16_t kPretended = 4000;
    auto& state = dataStorageOf<CKFileSystemDataFlashV3DataStorage>(fs_.partition());
    state.counters.freePageCount += kPretended;
    succeed(fs_.truncate(path, 100));
    // Subtracting, rather than putting a saved value back, keeps what the truncation itself
    // changed: 100 free pages become 4100, freeing 5 makes 4105, and 105 remain.
    state.counters.freePageCount -= kPretended;
}

void DiskSpecimen::keepInterruptions() {
    const auto data = randomBytes(700, 6);
    // V1 leaves its changes in the cache until the partition is unmounted.
    const auto unmountAfter = [this](Result /*change*/) { tolerate(fs_.unmount()); };
    // The change runs first, as the argument, and the unmount after it. Either may fail, as the
    // power can go during both.
    keepInterruptionsOf([&] { unmountAfter(fs_.write("AB:short", 10, data)); });
    keepInterruptionsOf([&] { unmountAfter(fs_.truncate("AB:long", 50)); });
    // freeContentOf casts the driver to the V3 class, so V1 must not get further.
    if (!isV3()) return;
    keepInterruptionsOf([&] { freeContentOf("AB:long"); });
    keepInterruptionsOf([&] {
        // Worn out anew in each replay, so that the creation below is the write that starts the
        // refresh.
        wearOut();
        tolerate(fs_.create("AB:dir/new"));
    });
}

void DiskSpecimen::wearOut() {
    tolerate(fs_.rig().wearOutAfter(1, 1));
}

void DiskSpecimen::freeContentOf(const char* path) {
    auto& driver = static_cast<CKFileSystemDataFlashV3&>(fs_.driver());
    CKDiskFile file;
    if (failed(file.setPath(path)) || failed(driver.scheduleChainFree(fs_.partition(), file))) {
        return;
    }
    tolerate(driver.commitTransaction(fs_.partition()));
}

void DiskSpecimen::expectAllReleased() {
    expect(CKDOS::instance().sharedPageBuffers().count() == buffersOfAll,
           "every page buffer is back in the cache");
    const CKPartition* partition = fs_.rig().disk().partitionAt(0);
    // A disk that could not be mounted has no nodes to count.
    if (partition == nullptr || partition->root() == nullptr) return;
    expect(partition->root()->children().empty() && partition->root()->openCount() == 1,
           "every node is released");
}

PageHeader DiskSpecimen::headerOf(std::uint16_t sector) {
    return PageHeader(block(sector).first<kPageBytes>());
}

bool DiskSpecimen::isNewestBootRecord(std::uint16_t slot) {
    for (std::uint16_t other = 0; other < kBootSlots; ++other) {
        // Equal sequences do not outrank each other, so two boot records with the same one both
        // count as newest.
        if (headerOf(other).type() == PageType::Boot &&
            compareSequence(headerOf(other).sequence(), headerOf(slot).sequence()) > 0) {
            return false;
        }
    }
    return true;
}

// A page's type, with the pages that matter most among their kind set apart.
Specimen::Role DiskSpecimen::roleOf(std::uint16_t sector) {
    // The roles set apart run from -3 to -1, while the other pages keep the number of their type.
    enum : Role { kBootRecordInForce = -3, kRoot, kEndOfFreeList };
    const PageHeader header = headerOf(sector);
    if (sector < kBootSlots && isNewestBootRecord(sector)) return kBootRecordInForce;
    if (SystemPage(block(sector).first<kPageBytes>()).is(SystemKind::Root)) return kRoot;
    // A free page without a neighbour on one side ends the list, and a list of one page is both
    // ends at once.
    if (header.type() == PageType::Free && (header.previous() == kNil || header.next() == kNil)) {
        return kEndOfFreeList;
    }
    return static_cast<Role>(header.type());
}

void DiskSpecimen::seal(std::uint16_t sector) {
    const PageBytes image = blockToChange(sector).first<kPageBytes>();
    const PartitionTableFormat& table = isV3() ? kPartitionTableV3 : kPartitionTableV1;
    // Only the boot slots carry a partition table, so the loop does nothing for other sectors. The
    // records are packed again before the checksum is set, because it has to cover the final
    // bytes.
    for (std::size_t at = 0; sector < kBootSlots && at < table.tableBytes();
         at += table.recordBytes) {
        const Bytes record = dataArea(image).subspan(at, table.recordBytes);
        table.pack(record, table.unpack(record));
    }
    fs_.rig().disk().setChecksum(image);
}

}  // namespace fuzz

#include "disk/IKDOSDiskFlashAT45XXXV3.h"

#include <algorithm>

namespace VTR {
namespace {

// Sequence numbers wrap, so the eight slots must stay well within half their range of each other.
constexpr std::uint16_t kMostSkippedStores = 1024;
static_assert(kMostSkippedStores < kFarthestNextSequence);

bool repeats(PageBytes next, PageBytes inForce, std::uint16_t sequence) {
    const std::uint16_t skipped = sequence - PageHeader(inForce).sequence();
    return skipped < kMostSkippedStores && std::ranges::equal(dataArea(next), dataArea(inForce));
}

}  // namespace

std::uint8_t IKDOSDiskFlashAT45XXXV3::flashSectorOf(SectorNumber sector) {
    return flashSectorOfPage(device(), sector / sectorsPerPage());
}

std::uint16_t IKDOSDiskFlashAT45XXXV3::rotationOf(SectorNumber sector) {
    const auto place = placeOfSector(storage(), sector);
    return place ? rotations_.of(place->flashSector) : 0;
}

std::uint16_t IKDOSDiskFlashAT45XXXV3::rotatePage(std::uint16_t page) {
    return rotateInFlashSector(device(), page, rotations_.of(flashSectorOfPage(device(), page)));
}

Result IKDOSDiskFlashAT45XXXV3::readSector(SectorNumber sector, PageBytes buffer) {
    const auto place = placeOfSector(storage(), sector);
    if (!place) return record(place.error());
    // The boot slots never move, and are read before the state of the flash is known.
    if (place->flashSector != kBootFlashSector) {
        RETURN_IF_FAILED(record(finishRefreshOf(place->flashSector)));
    }

    const std::uint16_t page = pageToRead(rotatePage(place->page));
    return record(transferResult(device(), device().readPage(page, place->offset, buffer)));
}

// Until the next write puts it back, the content of a page in doubt is that of the spare page.
std::uint16_t IKDOSDiskFlashAT45XXXV3::pageToRead(std::uint16_t devicePage) {
    const bool inDoubt = pageInDoubt_ && rotatePage(pageInDoubt_->page) == devicePage;
    return inDoubt ? rotatePage(pageInDoubt_->spare) : devicePage;
}

Result IKDOSDiskFlashAT45XXXV3::writeSector(SectorNumber sector, PageBytes data) {
    const auto place = placeOfSector(storage(), sector);
    RETURN_IF_FAILED(record(place ? finishRefreshOf(place->flashSector) : place.error()));

    const bool needsSaving =
        sectorsPerPage() > 1 && place->flashSector != kBootFlashSector && redundantWrite();
    RETURN_IF_FAILED(
        record(needsSaving ? programSaved(*place, data) : programSector(*place, data)));
    return record(countWrite(place->flashSector));
}

Result IKDOSDiskFlashAT45XXXV3::programSector(const SectorPlace& place, PageBytes data) {
    if (place.flashSector != kBootFlashSector) RETURN_IF_FAILED(restoreSavedPage());
    const std::uint16_t page = rotatePage(place.page);
    return transferResult(
        device(), device().pageToBuffer(page) && device().writePage(page, place.offset, data));
}

Result IKDOSDiskFlashAT45XXXV3::programSaved(const SectorPlace& place, PageBytes data) {
    const auto spare = findSparePage(place.page);
    if (!spare) return spare.error();
    RETURN_IF_FAILED(finishRefreshOf(flashSectorOfPage(device(), *spare)));
    RETURN_IF_FAILED(restoreSavedPage());

    // The old content goes into the spare page past the cache.
    const std::uint16_t page = rotatePage(place.page);
    RETURN_IF_FAILED(writeBackAndForget(*spare * sectorsPerPage(), sectorsPerPage()));
    RETURN_IF_FAILED(transferResult(
        device(), device().pageToBuffer(page) && device().bufferToPage(rotatePage(*spare))));
    const Result written = transferResult(device(), device().writePage(page, place.offset, data));
    if (failed(written)) pageInDoubt_ = SavedPage{place.page, *spare};
    return written;
}

// The next write would take the spare page, and with it the only sound copy of a torn page.
Result IKDOSDiskFlashAT45XXXV3::restoreSavedPage() {
    if (!pageInDoubt_) return Result::Ok;
    const std::uint16_t page = rotatePage(pageInDoubt_->page);
    std::vector<std::uint8_t> saved(pageSize());
    std::vector<std::uint8_t> found(pageSize());
    const bool restored = device().readPage(rotatePage(pageInDoubt_->spare), 0, saved) &&
                          device().readPage(page, 0, found) &&
                          (found == saved || device().writePage(page, 0, saved));
    if (restored) pageInDoubt_.reset();
    return transferResult(device(), restored);
}

Result IKDOSDiskFlashAT45XXXV3::loadBootRecord(CKPartitionList& list) {
    auto current = findBootRecord();
    if (current.error() == Result::NotFound) RETURN_IF_FAILED(adoptWearState(PageImage{}));
    if (!current) return current.error();
    RETURN_IF_FAILED(record(adoptWearState(current->image)));

    // The partitions ahead of a damaged record are used, so the pass is finished for them too.
    const Result decoded = decodePartitionTable(list, *current);
    RETURN_IF_FAILED(record(finishRefreshOf(wear_.refreshCursor.flashSector)));
    return record(decoded);
}

Result IKDOSDiskFlashAT45XXXV3::adoptWearState(ConstBytes stored) {
    FlashSectorTable rotations;
    rotations.load(stored, BootRecordV3::kRotations);
    for (std::uint8_t flashSector = 1; hasFlashSector(device(), flashSector); ++flashSector) {
        if (rotations.of(flashSector) >= device().sectorPageCount(flashSector)) {
            return Result::Damaged;
        }
    }
    rotations_ = rotations;
    wear_.writeCounts.load(stored, BootRecordV3::kWriteCounts);
    wear_.refreshCursor = {};
    recordInDoubt_ = false;
    pageInDoubt_.reset();

    const std::uint16_t interruptedSector = loadLittle16(stored, BootRecordV3::kSectorUnderRefresh);
    cursorInDoubt_ =
        interruptedSector != kBootFlashSector && hasFlashSector(device(), interruptedSector);
    if (cursorInDoubt_) {
        wear_.refreshCursor = RefreshCursor::atStartOf(device(), interruptedSector);
        wear_.markPending(interruptedSector);
    }
    return Result::Ok;
}

Result IKDOSDiskFlashAT45XXXV3::storeBootRecord(const CKPartitionList& list) {
    // Both may end a pass and store records of their own, which this one must not undo.
    RETURN_IF_FAILED(flushSectors());
    RETURN_IF_FAILED(record(finishRefreshOf(kBootFlashSector)));

    const std::uint8_t slotBefore = bootSlot();
    RETURN_IF_FAILED(record(storeRecord(&list)));
    return record(bootSlot() != slotBefore ? refreshIfWorn(kBootFlashSector) : Result::Ok);
}

// A refresh brings no table: it carries over the one in force, whatever the caller is changing.
Result IKDOSDiskFlashAT45XXXV3::storeRecord(const CKPartitionList* newTable) {
    const RefreshHold hold(refreshStarting_);
    const bool wasInDoubt = std::exchange(recordInDoubt_, true);
    auto inForce = readBootSlot(bootSlot());
    if (!inForce && inForce.error() != Result::CheckFailed) return inForce.error();

    CKPageBuffer next;
    if (newTable == nullptr && inForce) {
        next = *inForce;
    } else {
        RETURN_IF_FAILED(
            encodePartitionTable(newTable != nullptr ? *newTable : partitionList(), next));
    }
    wear_.writeCounts.store(next.image, BootRecordV3::kWriteCounts);
    rotations_.store(next.image, BootRecordV3::kRotations);
    storeLittle16(next.image, BootRecordV3::kSectorUnderRefresh, wear_.refreshCursor.flashSector);

    if (inForce && !wasInDoubt && repeats(next.image, inForce->image, bootSequence())) {
        setBootSequence(bootSequence() + 1);
    } else {
        RETURN_IF_FAILED(writeBootSlot(bootSlotAfter(bootSlot()), next.image));
    }
    recordInDoubt_ = false;
    return Result::Ok;
}

}  // namespace VTR

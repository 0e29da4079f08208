// IKDOSDiskFlashAT45XXXV3: counting writes, and refreshing the flash sectors that they wear.

#include <algorithm>

#include "disk/IKDOSDiskFlashAT45XXXV3.h"
#include "volume/CKDOS.h"

namespace VTR {

Result IKDOSDiskFlashAT45XXXV3::countWrite(std::uint8_t flashSector) {
    wear_.incrementCount(flashSector);
    if (refreshStarting_) return Result::Ok;
    if (!CKDOS::instance().isWearManagementEnabled() &&
        wear_.isOverLimit(flashSector, bootSequence())) {
        wear_.decrementCount(flashSector);
    }
    return refreshIfWorn(flashSector);
}

Result IKDOSDiskFlashAT45XXXV3::refreshIfWorn(std::uint8_t flashSector) {
    if (!wear_.isOverLimit(flashSector, bootSequence()) ||
        !CKDOS::instance().isWearManagementEnabled()) {
        return Result::Ok;
    }
    wear_.markPending(flashSector);
    return wear_.refreshCursor.isIdle() ? startRefresh(flashSector) : Result::Ok;
}

bool IKDOSDiskFlashAT45XXXV3::checkWearV3() {
    if (!refreshStarting_ && storage() != nullptr) wear_.markAllOverLimit(device());
    return true;
}

Result IKDOSDiskFlashAT45XXXV3::startRefresh(std::uint8_t flashSector) {
    const RefreshHold hold(refreshStarting_);
    emptyCache();
    RETURN_IF_FAILED(restoreSavedPage());
    if (rotates(flashSector)) RETURN_IF_FAILED(passOver(flashSector).leaveFingerprint());

    // From here on the flash sector must not change, even when the record fails: it may be there.
    wear_.refreshCursor = RefreshCursor::atStartOf(device(), flashSector);
    return storeRecord(nullptr);
}

// A pass does not depend on this. A sector that cannot be written stays dirty in the cache, and the
// flush that needs it reports the failure.
void IKDOSDiskFlashAT45XXXV3::emptyCache() {
    CKPageBufferList* cache = pageBuffers();
    if (cache == nullptr || failed(flushSectors())) return;
    for (std::size_t left = cache->count(); left > 0; --left) {
        if (const auto oldest = cache->takeOldest()) PageLease(*cache, **oldest).discard();
    }
}

bool IKDOSDiskFlashAT45XXXV3::refreshStepV3(bool lastPageMoved) {
    if (refreshStarting_) return false;
    const Result step = advanceRefresh(lastPageMoved);
    if (failed(step)) setLastError(step);
    return !failed(step) && !wear_.refreshCursor.isIdle();
}

Result IKDOSDiskFlashAT45XXXV3::finishRefreshOf(std::uint8_t flashSector) {
    return wear_.holdsUp(flashSector) ? finishRefreshes() : Result::Ok;
}

// Once it has begun, it goes through every refresh that is pending.
Result IKDOSDiskFlashAT45XXXV3::finishRefreshes() {
    if (refreshStarting_) return Result::Ok;
    while (!wear_.refreshCursor.isIdle()) RETURN_IF_FAILED(advanceRefresh(false));
    return Result::Ok;
}

Result IKDOSDiskFlashAT45XXXV3::settleDevicePages(std::uint16_t first, std::uint16_t last) {
    RETURN_IF_FAILED(finishPassReaching(first, last));
    return restoreSavedPage();
}

Expected<std::uint16_t> IKDOSDiskFlashAT45XXXV3::settleDevicePageForReading(
    std::uint16_t devicePage) {
    RETURN_IF_FAILED(finishPassReaching(devicePage, devicePage));
    return pageToRead(devicePage);
}

Result IKDOSDiskFlashAT45XXXV3::finishPassReaching(std::uint16_t first, std::uint16_t last) {
    return passReaches(first, last) ? finishRefreshes() : Result::Ok;
}

// A pass goes on to every flash sector that waits for one. Besides their pages, it programs the
// scratch page and the fingerprint, and ends with a boot record, all of them in flash sector 0.
bool IKDOSDiskFlashAT45XXXV3::passReaches(std::uint16_t first, std::uint16_t last) {
    if (wear_.refreshCursor.isIdle() || last >= device().pageCount()) return false;
    if (first < device().sectorPageCount(kBootFlashSector)) return true;
    for (unsigned flashSector = flashSectorOfPage(device(), first);
         flashSector <= flashSectorOfPage(device(), last); ++flashSector) {
        if (wear_.refreshCursor.flashSector == flashSector || wear_.isPending(flashSector)) {
            return true;
        }
    }
    return false;
}

Result IKDOSDiskFlashAT45XXXV3::advanceRefresh(bool lastPageMoved) {
    const RefreshCursor& cursor = wear_.refreshCursor;
    if (cursor.isPastEnd()) RETURN_IF_FAILED(endRefresh());
    if (cursor.isIdle() && wear_.hasPending()) RETURN_IF_FAILED(startRefresh(wear_.nextPending()));
    if (cursor.isIdle()) return Result::Ok;

    if (recordInDoubt_) RETURN_IF_FAILED(storeRecord(nullptr));
    return rotates(cursor.flashSector) ? moveCurrentPage(lastPageMoved) : rewriteCurrentPage();
}

Result IKDOSDiskFlashAT45XXXV3::rewriteCurrentPage() {
    std::uint16_t& page = wear_.refreshCursor.current;
    RETURN_IF_FAILED(refreshPageInPlace(wear_.refreshCursor.flashSector, page));
    ++page;
    return Result::Ok;
}

Result IKDOSDiskFlashAT45XXXV3::moveCurrentPage(bool lastPageMoved) {
    RefreshCursor& cursor = wear_.refreshCursor;
    const RotatingPass pass = passOver(cursor.flashSector);
    PassStep step{cursor.current, lastPageMoved};
    if (cursorInDoubt_) {
        const auto previous = previousRotationOf(cursor.flashSector);
        const auto resume = previous ? pass.findResumePage(*previous) : previous.error();
        if (!resume) return resume.error();
        step = *resume;
    }
    const Result moved = pass.carryOut(step);
    cursorInDoubt_ = failed(moved);
    if (!failed(moved)) cursor.current = step.page + 1;
    return moved;
}

// Nothing counts as done until the record says so.
Result IKDOSDiskFlashAT45XXXV3::endRefresh() {
    const WearLedger wearBefore = wear_;
    const FlashSectorTable rotationsBefore = rotations_;
    const std::uint8_t flashSector = wear_.refreshCursor.flashSector;
    if (rotates(flashSector)) rotations_.set(flashSector, passOver(flashSector).rotationAfter());
    wear_.endRefresh();
    cursorInDoubt_ = false;

    const Result stored = storeRecord(nullptr);
    if (failed(stored)) {
        wear_ = wearBefore;
        rotations_ = rotationsBefore;
    }
    return stored;
}

bool IKDOSDiskFlashAT45XXXV3::rotates(std::uint8_t flashSector) {
    return flashSector != kBootFlashSector && RotatingPass::hasRoomOn(device());
}

RotatingPass IKDOSDiskFlashAT45XXXV3::passOver(std::uint8_t flashSector) {
    return {*this, flashSector, rotations_.of(flashSector)};
}

Expected<std::uint16_t> IKDOSDiskFlashAT45XXXV3::previousRotationOf(std::uint8_t flashSector) {
    const auto slot = std::ranges::find(nextBootSlotV3, bootSlot()) - nextBootSlotV3.begin();
    const auto previous = readBootSlot(slot);
    if (previous.error() == Result::CheckFailed) return RotatingPass::kUnknownRotation;
    if (!previous) return previous.error();
    FlashSectorTable rotations;
    rotations.load(previous->image, BootRecordV3::kRotations);
    return rotations.of(flashSector);
}

}  // namespace VTR

#include "disk/IKDOSDiskFlashAT45XXX.h"

#include "disk/BootRecord.h"

namespace VTR {

Result IKDOSDiskFlashAT45XXX::readSector(SectorNumber sector, PageBytes buffer) {
    const auto place = placeOfSector(storage(), sector);
    if (!place) return record(place.error());
    return record(transferResult(device(), device().readPage(place->page, place->offset, buffer)));
}

Result IKDOSDiskFlashAT45XXX::writeSector(SectorNumber sector, PageBytes data) {
    const auto place = placeOfSector(storage(), sector);
    return record(place ? programSector(*place, data) : place.error());
}

Result IKDOSDiskFlashAT45XXX::programSector(const SectorPlace& place, PageBytes data) {
    RETURN_IF_FAILED(finishRefreshOf(place.flashSector));
    RETURN_IF_FAILED(transferResult(device(), device().pageToBuffer(place.page)));
    RETURN_IF_FAILED(transferResult(device(), device().writePage(place.page, place.offset, data)));
    countWrite(place.flashSector);
    return Result::Ok;
}

// Once it has begun, it goes through every refresh that is pending.
Result IKDOSDiskFlashAT45XXX::finishRefreshOf(std::uint8_t flashSector) {
    return wear_.holdsUp(flashSector) ? finishRefreshes() : Result::Ok;
}

Result IKDOSDiskFlashAT45XXX::finishRefreshes() {
    while (!wear_.refreshCursor.isIdle()) RETURN_IF_FAILED(advanceRefresh());
    return Result::Ok;
}

// Every other page of a pass is programmed with what it holds, whatever a write put there before.
Result IKDOSDiskFlashAT45XXX::settleDevicePages(std::uint16_t first, std::uint16_t /*last*/) {
    const bool erasesBootPages = wear_.refreshCursor.flashSector == kBootFlashSector;
    const bool reachesBootPages = first < kBootSlots / sectorsPerPage();
    return erasesBootPages && reachesBootPages ? finishRefreshes() : Result::Ok;
}

std::uint8_t IKDOSDiskFlashAT45XXX::flashSectorOf(SectorNumber sector) {
    return flashSectorOfPage(device(), sector / sectorsPerPage());
}

void IKDOSDiskFlashAT45XXX::countWrite(std::uint8_t flashSector) {
    wear_.incrementCount(flashSector);
    if (!wear_.isOverLimit(flashSector, bootSequence())) return;
    wear_.markPending(flashSector);
    if (wear_.refreshCursor.isIdle()) startRefresh(flashSector);
}

bool IKDOSDiskFlashAT45XXX::checkWear() {
    if (storage() != nullptr) wear_.markAllOverLimit(device());
    return true;
}

void IKDOSDiskFlashAT45XXX::startRefresh(std::uint8_t flashSector) {
    wear_.refreshCursor = RefreshCursor::atStartOf(device(), flashSector);
}

bool IKDOSDiskFlashAT45XXX::refreshStep() {
    const Result step = advanceRefresh();
    if (failed(step)) setLastError(step);
    return !failed(step) && !wear_.refreshCursor.isIdle();
}

Result IKDOSDiskFlashAT45XXX::advanceRefresh() {
    RefreshCursor& cursor = wear_.refreshCursor;
    if (cursor.isPastEnd()) wear_.endRefresh();
    if (cursor.isIdle() && wear_.hasPending()) startRefresh(wear_.nextPending());
    if (cursor.isIdle()) return Result::Ok;

    RETURN_IF_FAILED(refreshPageInPlace(cursor.flashSector, cursor.current));
    ++cursor.current;
    return Result::Ok;
}

Result IKDOSDiskFlashAT45XXX::loadBootRecord(CKPartitionList& list) {
    auto current = findBootRecord();
    if (!current) return current.error();
    wear_.writeCounts.load(current->image, BootRecordV1::kWriteCounts);
    return decodePartitionTable(list, *current);
}

Result IKDOSDiskFlashAT45XXX::storeBootRecord(const CKPartitionList& list) {
    CKPageBuffer next;
    RETURN_IF_FAILED(encodePartitionTable(list, next));
    wear_.writeCounts.store(next.image, BootRecordV1::kWriteCounts);

    // The table points into the partitions, so their sectors reach the flash first.
    RETURN_IF_FAILED(flushSectors());
    const std::uint8_t slot = nextBootSlot();
    RETURN_IF_FAILED(record(finishRefreshOf(kBootFlashSector)));
    RETURN_IF_FAILED(writeBootSlot(slot, next.image));
    countWrite(kBootFlashSector);
    return record(Result::Ok);
}

// With four slots to a page, the plain order comes to the page of the record in force from slots 7
// and 3. It then goes on to the slot after, which lies in the other page. The slot passed over
// loses its record with the first store into its page.
std::uint8_t IKDOSDiskFlashAT45XXX::bootSlotAfter(std::uint8_t slot) {
    const std::uint8_t next = nextBootSlotV1(slot);
    return next / sectorsPerPage() == slot / sectorsPerPage() ? nextBootSlotV1(next) : next;
}

std::uint8_t IKDOSDiskFlashAT45XXX::nextBootSlot() {
    const bool inForce = holdsBootRecordInForce(bootSlot() / sectorsPerPage());
    return inForce ? bootSlotAfter(bootSlot()) : nextBootSlotV1(bootSlot());
}

}  // namespace VTR

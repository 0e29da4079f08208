// IKDOSDisk: sectors through the page cache, and their checksum.

#include "Crc16.h"
#include "disk/IKDOSDisk.h"

namespace VTR {
namespace {

// Counts the first write too, so a failing sector gets two retries at most.
constexpr int kWriteAttempts = 3;

}  // namespace

Expected<PageLease> IKDOSDisk::getSector(SectorNumber sector) {
    if (storage() == nullptr) return record(Result::NotFound);
    if (pageBuffers_ == nullptr) return record(Result::OutOfMemory);
    // A hit is lent as it lies in the cache: the device isn't read and the checksum isn't compared
    // again.
    if (CKPageBuffer* cached = pageBuffers_->take(id_, sector)) {
        lastError_ = Result::Ok;
        return PageLease(*pageBuffers_, *cached);
    }

    auto lease = getBlankSector(sector);
    if (!lease) return lease;
    const Result read = readAndVerify(sector, lease->image());
    // Only a checksum mismatch still yields a lease. The mismatch stays in lastError_, where
    // verifyFixedChecksum() recorded it.
    if (failed(read) && read != Result::CheckFailed) return read;
    lease->setIntact(!failed(read));
    return lease;
}

Expected<PageLease> IKDOSDisk::getIntactSector(SectorNumber sector) {
    return onlyIntact(getSector(sector));
}

Expected<PageLease> IKDOSDisk::getBlankSector(SectorNumber sector) {
    if (storage() == nullptr) return record(Result::NotFound);
    // The division rounds down to a page number: at two sectors to a page, sector 9 lies in page
    // 4, so the device needs at least five pages.
    if (sector / sectorsPerPage() >= storage()->pageCount()) return record(Result::OutOfRange);
    auto lease = borrowOldestBuffer();
    if (!lease) return lease;
    lease->buffer().diskId = id_;
    // writeBuffer() takes its destination from this field, so it must be set before the buffer is
    // marked dirty.
    lease->buffer().sector = sector;
    return lease;
}

Expected<PageLease> IKDOSDisk::borrowOldestBuffer() {
    if (pageBuffers_ == nullptr) return record(Result::OutOfMemory);
    waitStorageReady();
    const auto oldest = pageBuffers_->takeOldest();
    RETURN_IF_FAILED(record(oldest.error()));
    PageLease lease(*pageBuffers_, **oldest);
    lease.buffer().reset();
    lease.setIntact(false);
    return lease;
}

Result IKDOSDisk::readAndVerify(SectorNumber sector, PageBytes image) {
    RETURN_IF_FAILED(record(readSector(sector, image)));
    waitStorageReady();
    const Result first = storage()->fixedChecksumMode()
                             ? verifyFixedChecksum(image, storage()->fixedChecksumValue())
                             : verifyChecksum(image);
    // Only a mismatch leads to the second read, which overwrites the same image. A failed transfer
    // has already returned above.
    if (!failed(first)) return first;

    RETURN_IF_FAILED(record(readSector(sector, image)));
    waitStorageReady();
    return verifyChecksum(image);
}

void IKDOSDisk::markSectorDirty(PageLease lease) {
    // writeBuffer() sends the image as it stands, so the checksum must be computed after the last
    // change to the data and before the buffer goes back.
    setChecksum(lease.image());
    lease.buffer().dirty = true;
    lease.setIntact(true);
    lease.releasePage();
}

Result IKDOSDisk::writeSectorThrough(PageLease lease) {
    // Passing through the cache frees any older copy, which a flush could write after this one.
    CKPageBuffer& buffer = lease.buffer();
    // The lease is given away here, which is why the buffer's reference is taken beforehand.
    markSectorDirty(std::move(lease));
    CKPCErrorManager::require(pageBuffers_->remove(&buffer));
    const PageLease writing(*pageBuffers_, buffer);
    return writeBuffer(buffer);
}

Result IKDOSDisk::writeBackAndForget(SectorNumber first, SectorNumber count) {
    const auto written = writeBackChanges(first, count);
    // This tests for an error, not for the bool inside: having had nothing to write is a success.
    // After an error the cached copies stay, so unwritten changes are kept.
    if (!written) return written.error();
    dropCachedSectors(first, count);
    return Result::Ok;
}

// Whether there was any.
Expected<bool> IKDOSDisk::writeBackChanges(SectorNumber first, SectorNumber count) {
    // A count of 0 must leave here, since the inclusive end below would fall before the start.
    // Sector 16 with count 8 gives 16..23.
    if (pageBuffers_ == nullptr || count == 0) return false;
    const SectorNumber last = first + count - 1;
    bool wroteAny = false;
    // The loop ends because each successful write clears the dirty flag, so the next search passes
    // that buffer by. The flag for the answer is set only after a completed write.
    for (;; wroteAny = true) {
        // A write may start a refresh, which reorders the cache, so each search starts anew.
        std::size_t cursor = 0;
        CKPageBuffer* dirty = pageBuffers_->takeNextDirtyOf(id_, first, last, cursor);
        if (dirty == nullptr) return wroteAny;
        const PageLease writing(*pageBuffers_, *dirty);
        RETURN_IF_FAILED(writeWithRetries(*dirty));
    }
}

Result IKDOSDisk::writeBuffer(CKPageBuffer& buffer) {
    // The reserved area has no spare page.
    std::optional<RedundantWritePause> pause;
    // The pause ends with the function, on the failure path too, and restores the earlier setting.
    if (isReserved(buffer.sector)) pause.emplace(*this);

    RETURN_IF_FAILED(record(writeSector(buffer.sector, buffer.image)));
    waitStorageReady();
    // Cleared only after the write has succeeded and the device is ready, so a failed sector is
    // found again by the next flush.
    buffer.dirty = false;
    return Result::Ok;
}

Result IKDOSDisk::writeWithRetries(CKPageBuffer& buffer) {
    Result written = writeBuffer(buffer);
    for (int attempts = 1; attempts < kWriteAttempts; ++attempts) {
        // A medium error ends the attempts at once. With two other failures, the third write's
        // result is returned whatever it is.
        if (!failed(written) || written == Result::MediumError) break;
        written = writeBuffer(buffer);
    }
    return written;
}

Result IKDOSDisk::flushSectors() {
    if (pageBuffers_ == nullptr) return Result::Ok;
    // Counted before the first write, as the fixed total for progress: three dirty sectors report
    // 1, 2 and 3 of 3.
    const std::size_t total = pageBuffers_->countDirty(id_);
    for (std::size_t done = 1;; ++done) {
        // A write may start a refresh, which reorders the cache, so each search starts anew.
        std::size_t cursor = 0;
        CKPageBuffer* dirty = pageBuffers_->takeNextDirty(id_, cursor);
        if (dirty == nullptr) break;
        const PageLease writing(*pageBuffers_, *dirty);
        RETURN_IF_FAILED(writeWithRetries(*dirty));
        reportProgress(done, total);
    }
    waitStorageReady();
    return Result::Ok;
}

void IKDOSDisk::dropCachedSectors() {
    if (pageBuffers_ == nullptr) return;
    std::size_t cursor = 0;
    // The cursor is carried from one search to the next, because nothing is written here that
    // could start a refresh.
    while (CKPageBuffer* buffer = pageBuffers_->takeNextOfDisk(id_, cursor)) {
        PageLease(*pageBuffers_, *buffer).discard();
    }
}

void IKDOSDisk::dropCachedSectors(SectorNumber first, SectorNumber count) {
    if (pageBuffers_ != nullptr && count > 0) pageBuffers_->forget(id_, first, first + count - 1);
}

std::uint16_t IKDOSDisk::checksum(ConstBytes data) const {
    return crc16Ccitt(data, kCcittInit);
}

void IKDOSDisk::setChecksum(PageBytes image) const {
    PageHeader(image).setChecksum(checksum(dataArea(image)));
}

Result IKDOSDisk::verifyChecksum(PageBytes image) {
    // The expected value comes from the virtual checksum(), as in setChecksum(), so an override
    // changes both sides together.
    return verifyFixedChecksum(image, checksum(dataArea(image)));
}

Result IKDOSDisk::verifyFixedChecksum(PageBytes image, std::uint16_t value) {
    // A match is recorded as well, and so replaces an earlier error in lastError_.
    return record(PageHeader(image).checksum() == value ? Result::Ok : Result::CheckFailed);
}

}  // namespace VTR

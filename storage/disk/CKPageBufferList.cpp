#include "disk/CKPageBufferList.h"

#include <algorithm>

#include "disk/IKDOSDisk.h"
#include "disk/PageLease.h"
#include "volume/CKDOS.h"

namespace VTR {
namespace {

IKDOSDisk* diskOf(const CKPageBuffer& buffer) {
    return CKDOS::instance().findDisk(buffer.diskId);
}

}  // namespace

std::size_t CKPageBufferList::countDirty(std::uint8_t diskId) const {
    return std::ranges::count_if(held(), [diskId](const CKPageBuffer* buffer) {
        return buffer->dirty && buffer->diskId == diskId;
    });
}

bool CKPageBufferList::add(CKPageBuffer* buffer) {
    if (buffer == nullptr) return false;
    IKDOSDisk* disk = diskOf(*buffer);
    buffer->rotation = disk != nullptr ? disk->rotationOf(buffer->sector) : 0;

    const bool supersedes = !buffer->isFree();
    const std::uint8_t diskId = buffer->diskId;
    const SectorNumber sector = buffer->sector;
    for (CKPageBuffer* other : held()) {
        if (other == buffer) return true;
        if (supersedes && other->holds(diskId, sector)) other->reset();
    }
    if (count_ == kCapacity) return false;
    slots_[count_++] = buffer;
    return true;
}

template <typename Predicate>
CKPageBuffer* CKPageBufferList::takeNext(std::size_t& cursor, Predicate wanted) {
    for (; cursor < count_; ++cursor) {
        CKPageBuffer* buffer = slots_[cursor];
        if (wanted(*buffer)) {
            removeAt(cursor);
            return buffer;
        }
    }
    cursor = 0;
    return nullptr;
}

CKPageBuffer* CKPageBufferList::take(std::uint8_t diskId, SectorNumber sector) {
    std::size_t cursor = 0;
    return takeNext(cursor, [diskId, sector](const CKPageBuffer& buffer) {
        return buffer.holds(diskId, sector);
    });
}

CKPageBuffer* CKPageBufferList::takeNextDirty(std::uint8_t diskId, std::size_t& cursor) {
    return takeNext(cursor, [diskId](const CKPageBuffer& buffer) {
        return buffer.dirty && buffer.diskId == diskId;
    });
}

CKPageBuffer* CKPageBufferList::takeNextDirtyOf(std::uint8_t diskId, SectorNumber first,
                                                SectorNumber last, std::size_t& cursor) {
    return takeNext(cursor, [diskId, first, last](const CKPageBuffer& buffer) {
        return buffer.dirty && buffer.diskId == diskId && buffer.sector >= first &&
               buffer.sector <= last;
    });
}

CKPageBuffer* CKPageBufferList::takeNextOfDisk(std::uint8_t diskId, std::size_t& cursor) {
    return takeNext(cursor,
                    [diskId](const CKPageBuffer& buffer) { return buffer.diskId == diskId; });
}

Expected<CKPageBuffer*> CKPageBufferList::takeOldest() {
    if (count_ == 0) return Result::OutOfMemory;
    CKPageBuffer* oldest = slots_.front();
    removeAt(0);
    if (!oldest->dirty) return oldest;

    // A disk flushes or drops its sectors before it leaves the volume manager.
    CKPCErrorManager::require(diskOf(*oldest) != nullptr);
    const Result written = writeBack(*oldest);
    if (!failed(written)) return oldest;
    CKPCErrorManager::require(add(oldest));
    return written;
}

void CKPageBufferList::forget(std::uint8_t diskId, SectorNumber first, SectorNumber last) {
    for (CKPageBuffer* buffer : held()) {
        if (buffer->diskId == diskId && buffer->sector >= first && buffer->sector <= last) {
            buffer->reset();
        }
    }
}

bool CKPageBufferList::remove(const CKPageBuffer* buffer) {
    std::size_t cursor = 0;
    return takeNext(cursor, [buffer](const CKPageBuffer& held) { return &held == buffer; }) !=
           nullptr;
}

void CKPageBufferList::removeAt(std::size_t index) {
    CKPCErrorManager::require(index < count_);
    std::copy(slots_.begin() + index + 1, slots_.begin() + count_, slots_.begin() + index);
    slots_[--count_] = nullptr;
}

Result CKPageBufferList::writeBack(CKPageBuffer& buffer) {
    IKDOSDisk* disk = diskOf(buffer);
    return disk != nullptr ? disk->writeBuffer(buffer) : Result::NotFound;
}

Result CKPageBufferList::writeBackHeld(CKPageBuffer& buffer) {
    // A write may start a refresh, which empties the cache, and so must not find the buffer in it.
    CKPCErrorManager::require(remove(&buffer));
    const PageLease returning(*this, buffer);
    return writeBack(buffer);
}

}  // namespace VTR

// CdmDataFlash: mounting its memory as a DOS disk. The FLAT layer, which has the class, does not
// know the storage system.

#include <utility>

#include "CdmDataFlash.h"
#include "disk/ChdDOSDiskVirtualDataFlashV3.h"
#include "volume/CKDOS.h"

namespace DataFlash {

using VHQ::ChdDOSDiskVirtualDataFlashV3;
using VTR::CKDOS;

bool CdmDataFlash::mount() {
    // Refused before its buffers join the shared cache, which a disk of that letter may be using.
    if (CKDOS::instance().findDisk(driveLetter_) != nullptr) {
        mountStatus_ = Result::AlreadyExists;
        return false;
    }
    allocateBuffers();
    auto* disk = new ChdDOSDiskVirtualDataFlashV3(driveLetter_, path_.c_str());
    if (disk->hasRawDisk()) disk->setSelector(ChdDOSDiskVirtualDataFlashV3::kRawDisk);
    dosDisk_ = disk;

    mountStatus_ = CKDOS::instance().mountDisk(disk);
    if (failed(mountStatus_)) releaseDisk();
    return !failed(mountStatus_);
}

bool CdmDataFlash::unmount() {
    if (dosDisk_ == nullptr) return false;
    if (const Result saved = writeBackOtherDisks(); failed(saved)) {
        mountStatus_ = saved;
        return false;
    }
    const Result unmounted = CKDOS::instance().unmountDisk(driveLetter_);
    if (CKDOS::instance().lists(*dosDisk_)) {
        mountStatus_ = unmounted;
        return false;
    }
    mountStatus_ = dosDisk_->lastError();
    releaseDisk();
    return true;
}

// Every disk that has no cache of its own reads through these buffers, so their changes may wait
// in them. Left there, they would go with the buffers, and their disks' flushes would find nothing
// to write.
Result CdmDataFlash::writeBackOtherDisks() {
    VTR::CKPageBufferList& cache = CKDOS::instance().sharedPageBuffers();
    for (VTR::CKPageBuffer* buffer : pageBuffers_) {
        if (buffer->dirty && buffer->diskId != dosDisk_->id()) {
            RETURN_IF_FAILED(cache.writeBackHeld(*buffer));
        }
    }
    return Result::Ok;
}

void CdmDataFlash::releaseDisk() {
    delete std::exchange(dosDisk_, nullptr);
    freeBuffers();
}

void CdmDataFlash::allocateBuffers() {
    for (VTR::CKPageBuffer*& buffer : pageBuffers_) {
        buffer = new VTR::CKPageBuffer;
        CKPCErrorManager::require(CKDOS::instance().sharedPageBuffers().add(buffer));
    }
}

void CdmDataFlash::freeBuffers() {
    for (VTR::CKPageBuffer*& buffer : pageBuffers_) {
        CKPCErrorManager::require(CKDOS::instance().sharedPageBuffers().remove(buffer));
        delete std::exchange(buffer, nullptr);
    }
}

}  // namespace DataFlash

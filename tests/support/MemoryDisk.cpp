#include "support/MemoryDisk.h"

#include <utility>

#include "disk/IKDOSDiskFlashAT45XXX.h"
#include "disk/IKDOSDiskFlashAT45XXXV3.h"
#include "volume/CKDOS.h"

namespace support {
namespace {

using CKPCErrorManager::require;
using VTR::CKDOS;

template <typename AT45Disk>
class DiskOver : public AT45Disk {
public:
    DiskOver(std::uint8_t id, MemoryFlash& flash) : AT45Disk(id), flash_(flash) {}

    VTR::IKDataStorage* storage() override { return &flash_; }
    using AT45Disk::wear;

private:
    MemoryFlash& flash_;
};

}  // namespace

MemoryDisk::MemoryDisk(const VHQ::AT45Geometry& geometry, DiskVersion version, std::uint8_t id,
                       std::size_t buffers)
    : MemoryDisk(std::make_unique<MemoryFlash>(geometry), version, id, buffers) {}

MemoryDisk::MemoryDisk(std::unique_ptr<MemoryFlash> flash, DiskVersion version, std::uint8_t id,
                       std::size_t buffers)
    : flash_(std::move(flash)), version_(version), id_(id), buffers_(buffers) {
    for (auto& buffer : buffers_) require(CKDOS::instance().sharedPageBuffers().add(&buffer));
    buildDisk();
}

MemoryDisk::~MemoryDisk() {
    powerOff();
    for (auto& buffer : buffers_) require(CKDOS::instance().sharedPageBuffers().remove(&buffer));
    if (CKDOS::instance().diskCount() == 0) CKDOS::instance().setWearManagement(true, false);
}

void MemoryDisk::buildDisk() {
    const auto adopt = [this](auto disk) {
        wear_ = &disk->wear();
        disk_ = std::move(disk);
    };
    if (version_ == DiskVersion::V1) {
        adopt(std::make_unique<DiskOver<VTR::IKDOSDiskFlashAT45XXX>>(id_, *flash_));
    } else {
        adopt(std::make_unique<DiskOver<VTR::IKDOSDiskFlashAT45XXXV3>>(id_, *flash_));
    }
}

Result MemoryDisk::mount() {
    return CKDOS::instance().mountDisk(disk_.get());
}

Result MemoryDisk::unmount() {
    return CKDOS::instance().unmountDisk(id_);
}

void MemoryDisk::powerOff() {
    // A closed flash fails every transfer with a medium error, which forces the unmount.
    flash_->close();
    if (CKDOS::instance().findDisk(id_) == disk_.get()) {
        disk_->dropCachedSectors();
        static_cast<void>(unmount());
        require(!CKDOS::instance().lists(*disk_));
    }
    flash_->restorePower();
    flash_->setRedundantWrite(true);
    buildDisk();
}

Result MemoryDisk::reboot() {
    powerOff();
    return mount();
}

VTR::CKPartitionDescriptor MemoryDisk::partition(std::uint16_t typeId, std::uint8_t id,
                                                 std::uint16_t firstPage, std::uint16_t lastPage,
                                                 std::uint16_t flags) {
    VTR::CKPartitionDescriptor descriptor;
    descriptor.typeId = typeId;
    descriptor.id = id;
    descriptor.firstPage = firstPage;
    descriptor.lastPage = lastPage;
    descriptor.flags = flags;
    return descriptor;
}

Result MemoryDisk::setPartitions(std::initializer_list<VTR::CKPartitionDescriptor> descriptors) {
    VTR::CKPartitionList list;
    for (const auto& descriptor : descriptors) require(list.add(descriptor));
    return disk_->setPartitionTable(&list);
}

Result MemoryDisk::wearOutAfter(std::uint8_t flashSector, std::uint16_t writes) {
    RETURN_IF_FAILED(disk_->flushSectors());
    wear_->writeCounts.set(flashSector, VTR::WearLedger::kWriteLimit + 1 - writes);
    return disk_->storePartitionTable();
}

}  // namespace support

#include "volume/CKDOS.h"

#include <algorithm>

#include "fs/v3/CKFileSystemDataFlashV3.h"
#include "objects/CKDirectory.h"
#include "objects/Paths.h"
#include "volume/CKPartition.h"

namespace VTR {
namespace {

std::uint8_t diskIdOf(std::uint16_t key) {
    return static_cast<std::uint8_t>(key >> 8);
}

std::uint8_t partitionIdOf(std::uint16_t key) {
    return static_cast<std::uint8_t>(key);
}

// Brings the flash up to date as far as the medium allows, and answers why not further. Only these
// writes tell whether the medium works: a code that an earlier read left behind may be long out of
// date, and trusting it would drop changes that could still be written.
Result writeEverything(IKDOSDisk& disk) {
    // A write may start a refresh, and none is to be left for the flash's next user. What fails
    // here is tried again below.
    static_cast<void>(disk.flushSectors());
    while (disk.refreshStep()) {
    }
    const Result stored =
        disk.partitionList().count() > 0 ? disk.storePartitionTable() : Result::Ok;
    RETURN_IF_FAILED(disk.flushSectors());
    return stored;
}

}  // namespace

CKDOS& CKDOS::instance() {
    static CKDOS manager;
    return manager;
}

CKDOS::CKDOS() {
    fileSystems_.push_back(std::make_unique<CKFileSystemDataFlashV3>());
}

CKDOS::~CKDOS() = default;

IKFileSystem* CKDOS::findFileSystem(std::uint16_t typeId) const {
    const auto found = std::ranges::find(fileSystems_, typeId, &IKFileSystem::getFileSystemType);
    return found != fileSystems_.end() ? found->get() : nullptr;
}

IKDOSDisk* CKDOS::findDisk(std::uint8_t id) const {
    const auto found = std::ranges::find(disks_, id, &IKDOSDisk::id);
    return found != disks_.end() ? *found : nullptr;
}

bool CKDOS::lists(const IKDOSDisk& disk) const {
    return std::ranges::find(disks_, &disk) != disks_.end();
}

Result CKDOS::mountDisk(IKDOSDisk* disk) {
    if (disk == nullptr) return Result::InvalidArgument;
    // The cache and every lookup know a disk by its id alone, so a second disk under a listed id
    // would be handed the other one's sectors.
    if (findDisk(disk->id()) != nullptr) return Result::AlreadyExists;
    if (disk->pageBuffers() == nullptr) disk->setPageBuffers(&sharedPageBuffers_);
    RETURN_IF_FAILED(disk->mount());
    disks_.push_back(disk);
    return Result::Ok;
}

Result CKDOS::unmountDisk(std::uint8_t id) {
    IKDOSDisk* disk = findDisk(id);
    if (disk == nullptr) return Result::NotFound;

    const Result written = writeEverything(*disk);
    if (written != Result::MediumError && disk->findBusyPartition()) return Result::Busy;

    if (currentPartition_ != nullptr && currentPartition_->disk() == disk) {
        currentPartition_ = nullptr;
    }
    // A disk that stays listed keeps its changes, which the next try then writes or reports lost.
    RETURN_IF_FAILED(disk->unmount());
    disk->dropCachedSectors();
    disk->setLastError(written);
    unlist(*disk);
    return written;
}

void CKDOS::unlist(IKDOSDisk& disk) {
    if (disk.pageBuffers() == &sharedPageBuffers_) disk.setPageBuffers(nullptr);
    disks_.erase(std::ranges::find(disks_, &disk));
}

Result CKDOS::openPartition(std::uint16_t key, std::uint8_t flags) {
    IKDOSDisk* disk = findDisk(diskIdOf(key));
    return disk != nullptr ? disk->mountPartition(partitionIdOf(key), flags) : Result::NotFound;
}

Result CKDOS::closePartition(std::uint16_t key) {
    IKDOSDisk* disk = findDisk(diskIdOf(key));
    if (disk == nullptr) return Result::NotFound;
    // Open nodes give way to this flush's medium error, never to a code that an earlier read left.
    const Result flushed = disk->flushSectors();
    disk->setLastError(flushed);
    const Result unmounted = disk->unmountPartition(partitionIdOf(key));
    if (!failed(flushed)) return unmounted;
    disk->setLastError(flushed);
    return flushed;
}

void CKDOS::setWearManagement(bool on, bool checkNow) {
    wearManagement_ = on;
    if (!on) return;
    if (checkNow) checkWearAll();
    while (refreshStepAll()) {
    }
}

bool CKDOS::checkWearAll() {
    bool any = false;
    for (IKDOSDisk* disk : disks_) any |= disk->checkWear();
    return any;
}

bool CKDOS::refreshStepAll() {
    bool any = false;
    for (IKDOSDisk* disk : disks_) any |= disk->refreshStep();
    return any;
}

const char* CKDOS::currentDirectoryPath() const {
    if (currentPartition_ == nullptr || currentPartition_->currentDirectory() == nullptr) {
        return nullptr;
    }
    return currentPartition_->currentDirectory()->path();
}

Result CKDOS::changeDirectory(const char* path) {
    if (path == nullptr) return Result::InvalidArgument;
    auto directory = std::make_unique<CKDirectory>(path);
    if (!directory->isValid()) return Result::NotADirectory;

    const auto drive = resolveDrive(directory->path());
    if (!drive) return drive.error();
    if (currentDirectoryPath() != nullptr) RETURN_IF_FAILED(closeCurrentDirectory());

    const auto node = drive->driver.open(drive->partition, directory->path(), OpenMode::Read);
    if (!node) return Result::NotFound;
    directory->attach(**node);
    currentPartition_ = &drive->partition;
    currentPartition_->setCurrentDirectory(std::move(directory));
    return Result::Ok;
}

Result CKDOS::closeCurrentDirectory() {
    if (currentDirectoryPath() == nullptr) return Result::NotFound;
    RETURN_IF_FAILED(currentPartition_->currentDirectory()->close());
    currentPartition_->setCurrentDirectory(nullptr);
    currentPartition_ = nullptr;
    return Result::Ok;
}

void CKDOS::leavePartition(const CKPartition& partition) {
    // A directory that does not close keeps the root open, which the unmount then notices.
    if (currentPartition_ == &partition) static_cast<void>(closeCurrentDirectory());
}

void CKDOS::releasePathScratch() {
    freePathScratch();
}

}  // namespace VTR

#include "disk/IKDOSDisk.h"

#include "volume/CKPartition.h"

namespace VTR {
namespace {

// The answers of a boot record that is missing or whose partition table breaks off.
bool allowsMounting(Result load) {
    return load == Result::Ok || load == Result::NotFound || load == Result::CheckFailed ||
           load == Result::InvalidArgument;
}

}  // namespace

IKDOSDisk::IKDOSDisk(std::uint8_t id) : id_(id) {}

IKDOSDisk::~IKDOSDisk() = default;

Result IKDOSDisk::mount() {
    if (storage() == nullptr) return record(Result::NotFound);
    if (!storage()->open()) return record(Result::Busy);

    deletePartitionObjects();
    undecodedRecords_.clear();
    if (const Result load = loadBootRecord(partitionList_); !allowsMounting(load)) {
        partitionList_.clear();
        storage()->close();
        return record(load);
    }
    buildPartitionObjects();
    return record(Result::Ok);
}

// A disk whose storage does not close stays in use, and keeps its table, so that a later unmount
// can still store the table that this one failed to.
Result IKDOSDisk::unmount() {
    deletePartitionObjects();
    if (storage() != nullptr && !storage()->close()) return record(Result::Busy);
    partitionList_.clear();
    if (lastError_ != Result::MediumError) lastError_ = Result::Ok;
    return Result::Ok;
}

bool IKDOSDisk::isStorageAvailable() {
    return storage() != nullptr && storage()->isAvailable();
}

void IKDOSDisk::waitStorageReady() {
    if (storage() != nullptr) storage()->waitReady();
}

IKDataStorage& IKDOSDisk::device() {
    IKDataStorage* present = storage();
    CKPCErrorManager::require(present != nullptr);
    return *present;
}

std::uint16_t IKDOSDisk::pageSize() {
    return device().pageSize();
}

std::uint16_t IKDOSDisk::sectorsPerPage() {
    return pageSize() / kPageBytes;
}

bool IKDOSDisk::redundantWrite() {
    return storage() != nullptr && storage()->redundantWrite();
}

void IKDOSDisk::setRedundantWrite(bool on) {
    if (storage() != nullptr) storage()->setRedundantWrite(on);
}

}  // namespace VTR

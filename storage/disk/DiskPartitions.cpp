// IKDOSDisk: the partition table and the partition objects built from it.

#include <algorithm>

#include "disk/IKDOSDisk.h"
#include "volume/CKDOS.h"
#include "volume/CKPartition.h"

namespace VTR {
namespace {

Result checkMountableForWriting(const CKPartitionDescriptor& descriptor) {
    if (!descriptor.hasFlag(CKPartitionDescriptor::kConsistent)) return Result::Damaged;
    if (!descriptor.hasFlag(CKPartitionDescriptor::kWritable)) return Result::NotWritable;
    return Result::Ok;
}

Result mountAs(CKPartition& partition, bool writable) {
    partition.setWritable(false);
    if (writable) RETURN_IF_FAILED(checkMountableForWriting(*partition.descriptor()));
    partition.setWritable(writable);
    partition.setMounted(true);
    const Result mounted = partition.mount();
    partition.setMounted(!failed(mounted));
    return mounted;
}

}  // namespace

// Judged as the next mount will judge the stored table, which would otherwise leave the disk
// without partitions. A descriptor changed in place may have its bounds out of order, and the load
// puts them in order before it looks at the boot pages and the other partitions.
bool IKDOSDisk::validatePartitionList(const CKPartitionList& list) {
    if (storage() == nullptr) return false;
    CKPartitionList loaded;
    return std::ranges::all_of(list, [&](const auto& descriptor) {
        return liesOnDevice(*descriptor) && loaded.add(*descriptor);
    });
}

Result IKDOSDisk::setPartitionTable(const CKPartitionList* list) {
    if (list == nullptr || !validatePartitionList(*list)) return record(Result::InvalidArgument);
    if (findBusyPartition()) return record(Result::Busy);
    RETURN_IF_FAILED(record(storeBootRecord(*list)));

    // The load replaces the descriptors that the objects point to, even when it fails.
    deletePartitionObjects();
    const Result loaded = loadBootRecord(partitionList_);
    buildPartitionObjects();
    return record(loaded);
}

void IKDOSDisk::buildPartitionObjects() {
    deletePartitionObjects();
    for (const auto& descriptor : partitionList_) {
        IKFileSystem* driver =
            CKDOS::instance().findFileSystem(static_cast<std::uint16_t>(descriptor->typeId));
        partitions_.push_back(std::make_unique<CKPartition>(this, driver));
        partitions_.back()->setDescriptor(descriptor.get());
    }
    lastError_ = Result::Ok;
}

void IKDOSDisk::deletePartitionObjects() {
    partitions_.clear();
}

CKPartition* IKDOSDisk::partitionAt(std::size_t index) const {
    return index < partitions_.size() ? partitions_[index].get() : nullptr;
}

CKPartition* IKDOSDisk::findPartitionById(std::uint8_t partitionId) const {
    for (const auto& partition : partitions_) {
        if (partition->descriptor()->id == partitionId) return partition.get();
    }
    return nullptr;
}

std::optional<std::size_t> IKDOSDisk::findBusyPartition() const {
    const auto busy = std::ranges::find_if(partitions_, &CKPartition::isMounted);
    if (busy == partitions_.end()) return std::nullopt;
    return busy - partitions_.begin();
}

std::int32_t IKDOSDisk::partitionsEnd() const {
    if (partitionList_.count() == 0) return 0;
    if (partitions_.size() < partitionList_.count()) return -1;
    return partitions_.back()->firstPage() + partitions_.back()->getPageCount();
}

Result IKDOSDisk::mountPartition(std::uint8_t partitionId, std::uint8_t flags) {
    CKPartition* partition = findPartitionById(partitionId);
    if (partition == nullptr || partition->isMounted() || !partition->isFormatted() ||
        partition->fileSystem() == nullptr) {
        return record(Result::NotFound);
    }
    partition->setLastError(mountAs(*partition, (flags & kMountWritable) != 0));
    return record(partition->lastError());
}

Result IKDOSDisk::unmountPartition(std::uint8_t partitionId) {
    CKPartition* partition = findPartitionById(partitionId);
    if (partition == nullptr || !partition->isMounted()) return record(Result::NotFound);

    CKDOS::instance().leavePartition(*partition);
    if (partition->root() == nullptr) return record(Result::NotSupported);
    if (partition->root()->openCount() > 1 && lastError_ != Result::MediumError) {
        return record(Result::Busy);
    }
    partition->setMounted(false);
    partition->closeRoot();
    partition->setLastError(Result::Ok);
    return record(Result::Ok);
}

}  // namespace VTR

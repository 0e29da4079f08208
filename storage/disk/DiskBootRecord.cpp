// IKDOSDisk: the boot slots, and the partition table in either format.

#include <algorithm>

#include "disk/BootRecord.h"
#include "disk/IKDOSDisk.h"

namespace VTR {

Expected<CKPageBuffer> IKDOSDisk::readBootSlot(std::uint8_t slot) {
    CKPageBuffer buffer;
    buffer.sector = slot;
    RETURN_IF_FAILED(readAndVerify(slot, buffer.image));
    if (PageHeader(buffer.image).type() != PageType::Boot) return record(Result::CheckFailed);
    return buffer;
}

Expected<CKPageBuffer> IKDOSDisk::findBootRecord() {
    waitStorageReady();
    std::optional<CKPageBuffer> newest;
    std::uint16_t newestSequence = 0;
    for (std::uint8_t slot = 0; slot < kBootSlots; ++slot) {
        auto candidate = readBootSlot(slot);
        if (candidate.error() == Result::CheckFailed) continue;
        RETURN_IF_FAILED(candidate.error());
        const std::uint16_t sequence = PageHeader(candidate->image).sequence();
        if (!newest || compareSequence(newestSequence, sequence) < 0) {
            newest = *candidate;
            newestSequence = sequence;
        }
    }
    bootSlot_ = newest ? newest->sector : kBootSlots - 1;
    bootSequence_ = newestSequence;
    bootRecordInForce_ = newest.has_value();
    RETURN_IF_FAILED(record(newest ? Result::Ok : Result::NotFound));
    return *newest;
}

Result IKDOSDisk::writeBootSlot(std::uint8_t slot, PageBytes image) {
    // The sequence is the write count of the boot sectors, so it has to include this write.
    PageHeader(image).setSequence(++bootSequence_);
    setChecksum(image);
    if (failed(writeSectorPastCache(slot, image))) {
        --bootSequence_;
        return lastError_;
    }
    waitStorageReady();
    bootSlot_ = slot;
    bootRecordInForce_ = true;
    return Result::Ok;
}

bool IKDOSDisk::holdsBootRecordInForce(std::uint16_t page) {
    return bootRecordInForce_ && page == bootSlot_ / sectorsPerPage();
}

Result IKDOSDisk::encodeTable(const PartitionTableFormat& format, const CKPartitionList& list,
                              CKPageBuffer& buffer) {
    buffer.diskId = id_;
    buffer.image.fill(0);
    PageHeader header(buffer.image);
    header.setSequence(bootSequence_);
    header.setKind(format.formatWord);

    Bytes rest = dataArea(buffer.image).first(format.tableBytes());
    for (const auto& descriptor : list) {
        format.pack(rest.first(format.recordBytes), *descriptor);
        rest = rest.subspan(format.recordBytes);
    }
    if (&list == &partitionList_) std::ranges::copy_backward(undecodedRecords_, rest.end());
    return record(Result::Ok);
}

Result IKDOSDisk::decodeTable(const PartitionTableFormat& format, CKPartitionList& list,
                              const CKPageBuffer& buffer) {
    list.clear();
    ConstBytes rest = ConstBytes(buffer.image).subspan(kPageHeaderBytes, format.tableBytes());
    while (!rest.empty()) {
        if (failed(record(decodeRecord(format, list, rest.first(format.recordBytes))))) break;
        rest = rest.subspan(format.recordBytes);
    }
    if (&list == &partitionList_) undecodedRecords_.assign(rest.begin(), rest.end());
    return lastError_;
}

Result IKDOSDisk::decodeRecord(const PartitionTableFormat& format, CKPartitionList& list,
                               ConstBytes stored) {
    const CKPartitionDescriptor descriptor = format.unpack(stored);
    const bool isEmpty = descriptor.firstPage < CKPartitionDescriptor::kLowestFirstPage;
    if (isEmpty) return Result::Ok;
    if (!format.isIntact(stored)) return Result::CheckFailed;
    return liesOnDevice(descriptor) && list.add(descriptor) ? Result::Ok : Result::InvalidArgument;
}

bool IKDOSDisk::liesOnDevice(const CKPartitionDescriptor& descriptor) {
    return storage() == nullptr ||
           std::max(descriptor.firstPage, descriptor.lastPage) < storage()->pageCount();
}

}  // namespace VTR

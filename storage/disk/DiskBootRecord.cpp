// IKDOSDisk: the boot slots, and the partition table in either format.

#include <algorithm>
#include <optional>
#include <vector>

#include "disk/AT45Mapping.h"
#include "disk/BootRecord.h"
#include "disk/IKDOSDisk.h"

namespace VTR {
namespace {

struct SlotRecord {
    std::uint8_t slot;
    std::uint16_t sequence;
};

using SlotRecords = std::vector<SlotRecord>;

// The run of unused sequence numbers that follows one, up to the next one on the circle.
unsigned gapAhead(const SlotRecords& records, std::uint16_t sequence) {
    unsigned gap = 1U << 16;
    for (const SlotRecord& other : records) {
        const auto ahead = static_cast<std::uint16_t>(other.sequence - sequence);
        if (ahead != 0) gap = std::min<unsigned>(gap, ahead);
    }
    return gap;
}

// How far one lies ahead of the nearest one behind it; 0 when it is alone.
unsigned distanceBehind(const SlotRecords& records, std::uint16_t sequence) {
    unsigned nearest = 0;
    for (const SlotRecord& other : records) {
        const auto behind = static_cast<std::uint16_t>(sequence - other.sequence);
        if (behind != 0 && (nearest == 0 || behind < nearest)) nearest = behind;
    }
    return nearest;
}

// Each record is one ahead of the one before, or a few more where stores were skipped, so the
// records of a disk lie close together on the circle of sequence numbers, and the newest is the one
// behind which the numbers stay unused the longest. That holds whatever order the slots are read
// in, where comparing them two by two would not.
std::optional<std::uint16_t> newestOf(const SlotRecords& records) {
    std::optional<std::uint16_t> newest;
    unsigned widest = 0;
    for (const SlotRecord& record : records) {
        const unsigned gap = gapAhead(records, record.sequence);
        if (gap > widest) {
            newest = record.sequence;
            widest = gap;
        }
    }
    return newest;
}

// Whether a record with `sequence` lies in the slot that the store after one with `before` writes.
bool followsInTheSlotOrder(const SlotRecords& records, const BootSlotOrder& slotAfter,
                           std::uint16_t before, std::uint16_t sequence) {
    return std::ranges::any_of(records, [&](const SlotRecord& earlier) {
        return earlier.sequence == before &&
               std::ranges::any_of(records, [&](const SlotRecord& later) {
                   return later.sequence == sequence && later.slot == slotAfter[earlier.slot];
               });
    });
}

// A record that lies far ahead of all the others, in the slot that the store after the nearest of
// them writes, is that store's record with bits of its sequence torn. It may be the newest, but
// taken for it, it would bring the older records back once later stores had gone on from it, so
// the disk goes on from the record before. Two records far apart look alike from either side, and
// only the slots tell which came second: the first, taken for torn, would stay where the next
// stores do not reach and come back after a later tear.
std::optional<std::uint16_t> newestBootSequence(SlotRecords records,
                                                const BootSlotOrder& slotAfter) {
    const auto newest = newestOf(records);
    if (!newest) return newest;
    const unsigned behind = distanceBehind(records, *newest);
    const auto before = static_cast<std::uint16_t>(*newest - behind);
    if (behind <= kFarthestNextSequence ||
        !followsInTheSlotOrder(records, slotAfter, before, *newest)) {
        return newest;
    }
    std::erase_if(records, [&](const SlotRecord& record) { return record.sequence == *newest; });
    return newestOf(records);
}

}  // namespace

Expected<CKPageBuffer> IKDOSDisk::readBootSlot(std::uint8_t slot) {
    CKPageBuffer buffer;
    buffer.sector = slot;
    RETURN_IF_FAILED(readAndVerify(slot, buffer.image));
    if (PageHeader(buffer.image).type() != PageType::Boot) return record(Result::CheckFailed);
    return buffer;
}

Expected<CKPageBuffer> IKDOSDisk::findBootRecord() {
    waitStorageReady();
    std::vector<CKPageBuffer> valid;
    SlotRecords records;
    BootSlotOrder slotAfter{};
    for (std::uint8_t slot = 0; slot < kBootSlots; ++slot) {
        slotAfter[slot] = bootSlotAfter(slot);
        auto candidate = readBootSlot(slot);
        if (candidate.error() == Result::CheckFailed) continue;
        RETURN_IF_FAILED(candidate.error());
        records.push_back({slot, PageHeader(candidate->image).sequence()});
        valid.push_back(*candidate);
    }
    // Of records with equal sequences, the one in the lowest slot is in force.
    const auto newest = newestBootSequence(records, slotAfter);
    const auto inForce =
        std::ranges::find(records, newest.value_or(0), &SlotRecord::sequence) - records.begin();
    bootSlot_ = newest ? valid[inForce].sector : kBootSlots - 1;
    bootSequence_ = newest.value_or(0);
    bootRecordInForce_ = newest.has_value();
    RETURN_IF_FAILED(record(newest ? Result::Ok : Result::NotFound));
    return valid[inForce];
}

Result IKDOSDisk::writeBootSlot(std::uint8_t slot, PageBytes image) {
    // The sequence is the write count of the boot sectors, so it has to include this write.
    PageHeader(image).setSequence(++bootSequence_);
    setChecksum(image);
    if (failed(programBootPage(slot / sectorsPerPage(), BootSlotImage{slot, image}))) {
        --bootSequence_;
        return lastError_;
    }
    bootSlot_ = slot;
    bootRecordInForce_ = true;
    return Result::Ok;
}

Result IKDOSDisk::refreshPageInPlace(std::uint8_t flashSector, std::uint16_t page) {
    if (flashSector != kBootFlashSector) {
        return transferResult(device(), device().rewritePage(page));
    }
    if (holdsBootRecordInForce(page)) return Result::Ok;
    if (page < kBootSlots / sectorsPerPage()) return programBootPage(page, std::nullopt);
    return record(transferResult(device(), device().rewritePage(page)));
}

bool IKDOSDisk::holdsBootRecordInForce(std::uint16_t page) {
    return bootRecordInForce_ && page == bootSlot_ / sectorsPerPage();
}

// The records of the page other than the new one are all older than the record in force, which
// lies in another page. Programmed again as they are, a tear could raise a sequence number in front
// of the checksum and make one of them the newest; erased, they read as no record whatever bits a
// tear leaves set.
Result IKDOSDisk::programBootPage(std::uint16_t page, std::optional<BootSlotImage> slot) {
    const SectorNumber first = page * sectorsPerPage();
    RETURN_IF_FAILED(writeBackAndForget(first, sectorsPerPage()));
    std::vector<std::uint8_t> content(pageSize(), VHQ::kErasedByte);
    if (slot) std::ranges::copy(slot->image, content.begin() + (slot->slot - first) * kPageBytes);
    RETURN_IF_FAILED(record(transferResult(device(), device().writePage(page, 0, content))));
    waitStorageReady();
    return Result::Ok;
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

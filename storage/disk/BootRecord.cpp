#include "disk/BootRecord.h"

#include "Crc16.h"
#include "disk/IKDOSDisk.h"

namespace VTR {
namespace {

using Descriptor = CKPartitionDescriptor;

// A big-endian field of a partition record.
template <typename T>
struct Field {
    std::size_t at;
    T Descriptor::*member;
};

constexpr std::size_t kTypeId = 0;

struct PartitionRecordV1 {
    static constexpr Field<std::uint16_t> kPlace[] = {{2, &Descriptor::id},
                                                      {8, &Descriptor::flags},
                                                      {14, &Descriptor::firstPage},
                                                      {16, &Descriptor::lastPage}};

    // The header of file systems V1 and V2.
    static constexpr Field<std::uint16_t> kHeaderNumbers[] = {{6, &Descriptor::usedEighths},
                                                              {10, &Descriptor::sequence},
                                                              {34, &Descriptor::pageA},
                                                              {36, &Descriptor::pageB}};
    static constexpr Field<Reference> kHeaderReferences[] = {
        {12, &Descriptor::rootRef},       {18, &Descriptor::freeHead},
        {20, &Descriptor::freeTail},      {22, &Descriptor::directoryHead},
        {24, &Descriptor::directoryTail}, {26, &Descriptor::dataHead},
        {28, &Descriptor::dataTail},      {30, &Descriptor::indexHead},
        {32, &Descriptor::indexTail}};

    static constexpr std::size_t kChecksum = 46;
};

struct PartitionRecordV3 {
    static constexpr Field<std::uint16_t> kPlace[] = {{2, &Descriptor::id},
                                                      {4, &Descriptor::flags},
                                                      {6, &Descriptor::firstPage},
                                                      {8, &Descriptor::lastPage}};
    static constexpr std::size_t kChecksum = 14;
};

void storeFields(Bytes record, const Descriptor& from,
                 std::span<const Field<std::uint16_t>> fields) {
    for (const auto& field : fields) storeBig16(record, field.at, from.*field.member);
}

void loadFields(ConstBytes record, Descriptor& to, std::span<const Field<std::uint16_t>> fields) {
    for (const auto& field : fields) to.*field.member = loadBig16(record, field.at);
}

std::uint16_t checksumV1(ConstBytes record) {
    return crc16Ccitt(record.first(PartitionRecordV1::kChecksum), kCcittInit);
}

std::uint16_t checksumV3(ConstBytes record) {
    return crc16Modbus(record.first(PartitionRecordV3::kChecksum), kModbusInit);
}

bool hasBootFormat(IKDOSDisk& disk, const PartitionTableFormat& format) {
    if (disk.storage() == nullptr || !disk.storage()->open()) return false;
    auto current = disk.findBootRecord();
    const bool matches = current && PageHeader(current->image).kind() == format.formatWord;
    return disk.storage()->close() && matches;
}

}  // namespace

void packPartitionRecordV1(Bytes record, const Descriptor& descriptor) {
    const auto typeId = static_cast<std::uint16_t>(descriptor.typeId);
    storeBig16(record, kTypeId, typeId);
    storeFields(record, descriptor, PartitionRecordV1::kPlace);
    if (typeId == kFileSystemV1 || typeId == kFileSystemV2) {
        storeFields(record, descriptor, PartitionRecordV1::kHeaderNumbers);
        for (const auto& field : PartitionRecordV1::kHeaderReferences) {
            storeReference(record, field.at, descriptor.*field.member);
        }
    }
    storeBig16(record, PartitionRecordV1::kChecksum, checksumV1(record));
}

void packPartitionRecordV3(Bytes record, const Descriptor& descriptor) {
    storeBig16(record, kTypeId, static_cast<std::uint16_t>(descriptor.typeId));
    storeFields(record, descriptor, PartitionRecordV3::kPlace);
    storeBig16(record, PartitionRecordV3::kChecksum, checksumV3(record));
}

Descriptor CKPartitionDescriptor::fromRecordV1(ConstBytes record) {
    Descriptor descriptor;
    descriptor.typeId = loadBig16(record, kTypeId);
    loadFields(record, descriptor, PartitionRecordV1::kPlace);
    loadFields(record, descriptor, PartitionRecordV1::kHeaderNumbers);
    for (const auto& field : PartitionRecordV1::kHeaderReferences) {
        descriptor.*field.member = loadReference(record, field.at);
    }
    return descriptor;
}

Descriptor CKPartitionDescriptor::fromRecordV3(ConstBytes record) {
    Descriptor descriptor;
    descriptor.typeId = loadBig16(record, kTypeId);
    loadFields(record, descriptor, PartitionRecordV3::kPlace);
    return descriptor;
}

bool isIntactRecordV1(ConstBytes record) {
    return loadBig16(record, PartitionRecordV1::kChecksum) == checksumV1(record);
}

bool isIntactRecordV3(ConstBytes record) {
    return loadBig16(record, PartitionRecordV3::kChecksum) == checksumV3(record);
}

bool isBootFormatV1(IKDOSDisk& disk) {
    return hasBootFormat(disk, kPartitionTableV1);
}

bool isBootFormatV3(IKDOSDisk& disk) {
    return hasBootFormat(disk, kPartitionTableV3);
}

}  // namespace VTR

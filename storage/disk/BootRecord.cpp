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
constexpr std::size_t kChecksumV1 = 46;
constexpr std::size_t kChecksumV3 = 14;

constexpr Field<std::uint16_t> kPlaceV1[] = {{2, &Descriptor::id},
                                             {8, &Descriptor::flags},
                                             {14, &Descriptor::firstPage},
                                             {16, &Descriptor::lastPage}};

constexpr Field<std::uint16_t> kPlaceV3[] = {{2, &Descriptor::id},
                                             {4, &Descriptor::flags},
                                             {6, &Descriptor::firstPage},
                                             {8, &Descriptor::lastPage}};

// The header of file systems V1 and V2.
constexpr Field<std::uint16_t> kHeaderNumbers[] = {{6, &Descriptor::usedEighths},
                                                   {10, &Descriptor::sequence},
                                                   {34, &Descriptor::pageA},
                                                   {36, &Descriptor::pageB}};

constexpr Field<Reference> kHeaderReferences[] = {
    {12, &Descriptor::rootRef},       {18, &Descriptor::freeHead},
    {20, &Descriptor::freeTail},      {22, &Descriptor::directoryHead},
    {24, &Descriptor::directoryTail}, {26, &Descriptor::dataHead},
    {28, &Descriptor::dataTail},      {30, &Descriptor::indexHead},
    {32, &Descriptor::indexTail}};

void storeFields(Bytes record, const Descriptor& from,
                 std::span<const Field<std::uint16_t>> fields) {
    for (const auto& field : fields) storeBig16(record, field.at, from.*field.member);
}

void loadFields(ConstBytes record, Descriptor& to, std::span<const Field<std::uint16_t>> fields) {
    for (const auto& field : fields) to.*field.member = loadBig16(record, field.at);
}

std::uint16_t checksumV1(ConstBytes record) {
    return crc16Ccitt(record.first(kChecksumV1), kCcittInit);
}

std::uint16_t checksumV3(ConstBytes record) {
    return crc16Modbus(record.first(kChecksumV3), kModbusInit);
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
    storeFields(record, descriptor, kPlaceV1);
    if (typeId == kFileSystemV1 || typeId == kFileSystemV2) {
        storeFields(record, descriptor, kHeaderNumbers);
        for (const auto& field : kHeaderReferences) {
            storeReference(record, field.at, descriptor.*field.member);
        }
    }
    storeBig16(record, kChecksumV1, checksumV1(record));
}

void packPartitionRecordV3(Bytes record, const Descriptor& descriptor) {
    storeBig16(record, kTypeId, static_cast<std::uint16_t>(descriptor.typeId));
    storeFields(record, descriptor, kPlaceV3);
    storeBig16(record, kChecksumV3, checksumV3(record));
}

Descriptor CKPartitionDescriptor::fromRecordV1(ConstBytes record) {
    Descriptor descriptor;
    descriptor.typeId = loadBig16(record, kTypeId);
    loadFields(record, descriptor, kPlaceV1);
    loadFields(record, descriptor, kHeaderNumbers);
    for (const auto& field : kHeaderReferences) {
        descriptor.*field.member = loadReference(record, field.at);
    }
    return descriptor;
}

Descriptor CKPartitionDescriptor::fromRecordV3(ConstBytes record) {
    Descriptor descriptor;
    descriptor.typeId = loadBig16(record, kTypeId);
    loadFields(record, descriptor, kPlaceV3);
    return descriptor;
}

bool isIntactRecordV1(ConstBytes record) {
    return loadBig16(record, kChecksumV1) == checksumV1(record);
}

bool isIntactRecordV3(ConstBytes record) {
    return loadBig16(record, kChecksumV3) == checksumV3(record);
}

bool isBootFormatV1(IKDOSDisk& disk) {
    return hasBootFormat(disk, kPartitionTableV1);
}

bool isBootFormatV3(IKDOSDisk& disk) {
    return hasBootFormat(disk, kPartitionTableV3);
}

}  // namespace VTR

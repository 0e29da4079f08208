#include "disk/IKDOSDiskV3.h"

#include "Crc16.h"
#include "volume/CKPartition.h"

namespace VTR {

std::uint16_t IKDOSDiskV3::checksum(ConstBytes data) const {
    return crc16Modbus(data, kModbusInit);
}

Expected<std::uint16_t> IKDOSDiskV3::findSparePage(std::uint16_t page) {
    for (std::size_t index = 0; index < partitionList().count(); ++index) {
        const CKPartition* partition = partitionAt(index);
        if (partition == nullptr) return record(Result::InvalidArgument);
        const CKPartitionDescriptor* descriptor = partition->descriptor();
        if (descriptor == nullptr) return record(Result::NotSupported);
        if (!descriptor->holdsPage(page)) continue;

        const bool isNamed = descriptor->sparePage >= CKPartitionDescriptor::kLowestFirstPage &&
                             descriptor->sparePage < storage()->pageCount();
        RETURN_IF_FAILED(record(isNamed ? Result::Ok : Result::NotSupported));
        return descriptor->sparePage;
    }
    return record(Result::NotFound);
}

}  // namespace VTR

#pragma once

#include "disk/BootRecord.h"
#include "disk/IKDOSDisk.h"

namespace VTR {

// A disk with short partition records, the Modbus CRC, and a spare page in each partition.
class IKDOSDiskV3 : public IKDOSDisk {
public:
    using IKDOSDisk::IKDOSDisk;

    Result encodePartitionTable(const CKPartitionList& list, CKPageBuffer& buffer) override {
        return encodeTable(kPartitionTableV3, list, buffer);
    }
    Result decodePartitionTable(CKPartitionList& list, CKPageBuffer& buffer) override {
        return decodeTable(kPartitionTableV3, list, buffer);
    }

    std::uint16_t checksum(ConstBytes data) const override;

    bool checkWear() override { return checkWearV3(); }
    bool refreshStep() override { return refreshStepV3(false); }
    virtual bool checkWearV3() = 0;

    // For the flag, see IKDataStorage::movePage.
    virtual bool refreshStepV3(bool lastPageMoved) = 0;

    // The spare page of the partition that holds a page. NotFound when none does, NotSupported
    // while its file system has not named one.
    Expected<std::uint16_t> findSparePage(std::uint16_t page);
};

}  // namespace VTR

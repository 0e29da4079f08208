#pragma once

#include "disk/IKDOSDiskV1.h"
#include "disk/WearLedger.h"

namespace VTR {

// The version-1 disk on an AT45 memory. It writes sectors in place, and refreshes a worn flash
// sector by programming each of its pages with its own content, all but the page of the boot record
// in force. Nor does a new boot record go into that page, and a slot that is passed over for that
// reason keeps no record. A derived class has the device.
class IKDOSDiskFlashAT45XXX : public IKDOSDiskV1 {
public:
    using IKDOSDiskV1::IKDOSDiskV1;

    Result readSector(SectorNumber sector, PageBytes buffer) override;
    Result writeSector(SectorNumber sector, PageBytes data) override;
    std::uint8_t flashSectorOf(SectorNumber sector) override;
    std::uint16_t rotationOf(SectorNumber /*sector*/) override { return 0; }

    bool checkWear() override;
    bool refreshStep() override;

    Result loadBootRecord(CKPartitionList& list) override;
    Result storeBootRecord(const CKPartitionList& list) override;

protected:
    WearLedger& wear() { return wear_; }

private:
    Result programSector(const SectorPlace& place, PageBytes data);
    void countWrite(std::uint8_t flashSector);
    void startRefresh(std::uint8_t flashSector);
    Result advanceRefresh();
    std::uint8_t nextBootSlot();
    Result spoilPassedOverSlot(std::uint8_t slot);

    WearLedger wear_;
};

}  // namespace VTR

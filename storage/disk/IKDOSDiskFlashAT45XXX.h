#pragma once

#include "disk/IKDOSDiskV1.h"
#include "disk/WearLedger.h"

namespace VTR {

// The version-1 disk on an AT45 memory. It writes sectors in place, and refreshes a worn flash
// sector by programming each of its pages with its own content, all but the boot pages: the page
// of the boot record in force is passed over, and the others lose their older records. Nor does a
// new boot record go into the page of the one in force. A derived class has the device.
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
    std::uint8_t bootSlotAfter(std::uint8_t slot) override;
    // A pass over flash sector 0 leaves the boot pages other than the one in force erased, so a
    // write there waits for its end.
    Result settleDevicePages(std::uint16_t first, std::uint16_t last) override;

    WearLedger& wear() { return wear_; }

private:
    Result programSector(const SectorPlace& place, PageBytes data);
    Result finishRefreshOf(std::uint8_t flashSector);
    Result finishRefreshes();
    void countWrite(std::uint8_t flashSector);
    void startRefresh(std::uint8_t flashSector);
    Result advanceRefresh();
    std::uint8_t nextBootSlot();

    WearLedger wear_;
};

}  // namespace VTR

#pragma once

#include <optional>
#include <utility>

#include "disk/IKDOSDiskV3.h"
#include "disk/RotatingPass.h"
#include "disk/WearLedger.h"

namespace VTR {

// The version-3 disk on an AT45 memory. A derived class has the device.
//
// Before it programs a page that holds several sectors, it saves the page in its partition's spare
// page. It refreshes a worn flash sector with a RotatingPass, and reaches every page through the
// rotation that the passes have left. The boot record names a flash sector before its first page
// moves and has the new rotation before the flash sector is used again; a load finishes a pass that
// was cut off in between. Flash sector 0, and a memory with no room for a scratch page, are
// refreshed in place.
class IKDOSDiskFlashAT45XXXV3 : public IKDOSDiskV3 {
public:
    using IKDOSDiskV3::IKDOSDiskV3;

    Result readSector(SectorNumber sector, PageBytes buffer) override;
    Result writeSector(SectorNumber sector, PageBytes data) override;
    std::uint8_t flashSectorOf(SectorNumber sector) override;
    std::uint16_t rotationOf(SectorNumber sector) override;

    bool checkWearV3() override;
    bool refreshStepV3(bool lastPageMoved) override;

    // Damaged when the record has a rotation that its flash sector cannot have.
    Result loadBootRecord(CKPartitionList& list) override;

    // A record that says the same as the one in force only uses up a sequence number.
    Result storeBootRecord(const CKPartitionList& list) override;

protected:
    WearLedger& wear() { return wear_; }

    std::uint8_t bootSlotAfter(std::uint8_t slot) override { return nextBootSlotV3[slot]; }

    // Finishes a pass that would program these pages, and settles a page in doubt at once: later,
    // its saved copy would go over what the write puts there.
    Result settleDevicePages(std::uint16_t first, std::uint16_t last) override;
    // A page in doubt is read from the spare page, as readSector does, and is left as it is.
    Expected<std::uint16_t> settleDevicePageForReading(std::uint16_t devicePage) override;

private:
    // Both before rotation.
    struct SavedPage {
        std::uint16_t page;
        std::uint16_t spare;
    };

    // While one lives, the disk's reads and writes neither start nor drive a refresh.
    class RefreshHold {
    public:
        explicit RefreshHold(bool& held) : held_(held), wasHeld_(std::exchange(held, true)) {}
        RefreshHold(const RefreshHold&) = delete;
        RefreshHold& operator=(const RefreshHold&) = delete;
        ~RefreshHold() { held_ = wasHeld_; }

    private:
        bool& held_;
        bool wasHeld_;
    };

    // Sectors and the boot record (IKDOSDiskFlashAT45XXXV3.cpp).

    std::uint16_t rotatePage(std::uint16_t page);
    std::uint16_t pageToRead(std::uint16_t devicePage);
    Result programSector(const SectorPlace& place, PageBytes data);
    Result programSaved(const SectorPlace& place, PageBytes data);
    Result restoreSavedPage();

    Result adoptWearState(ConstBytes stored);
    Result storeRecord(const CKPartitionList* newTable);

    // Refreshing (AT45RefreshV3.cpp).

    Result countWrite(std::uint8_t flashSector);
    Result refreshIfWorn(std::uint8_t flashSector);
    Result startRefresh(std::uint8_t flashSector);
    void emptyCache();
    Result finishRefreshOf(std::uint8_t flashSector);
    Result finishRefreshes();
    Result finishPassReaching(std::uint16_t first, std::uint16_t last);
    bool passReaches(std::uint16_t first, std::uint16_t last);
    Result advanceRefresh(bool lastPageMoved);
    Result rewriteCurrentPage();
    Result moveCurrentPage(bool lastPageMoved);
    Result endRefresh();

    bool rotates(std::uint8_t flashSector);
    RotatingPass passOver(std::uint8_t flashSector);
    Expected<std::uint16_t> previousRotationOf(std::uint8_t flashSector);

    WearLedger wear_;
    FlashSectorTable rotations_;
    // Set by a RefreshHold, while a refresh starts and while a boot record is stored.
    bool refreshStarting_ = false;
    // After a step that failed or was cut off, only the pages tell how far the pass has come.
    bool cursorInDoubt_ = false;
    // After a store that failed, the next slot may or may not hold a record.
    bool recordInDoubt_ = false;
    // After a write that failed, the page may be torn, and its content is that of the spare page.
    std::optional<SavedPage> pageInDoubt_;
};

}  // namespace VTR

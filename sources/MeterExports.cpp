#include <cwchar>
#include <memory>
#include <utility>

#include "ChdMSDDataFlash.h"
#include "ExportState.h"
#include "Exports.h"
#include "NarrowString.h"
#include "win32/CweDiskEnumerator.h"

using namespace VKX;

std::uint32_t PELLWICK_CALL pellwickGetMeterCount() {
    exportState.meterList = CweDiskEnumerator().enumerateMeters();
    return exportState.meterList.size();
}

bool PELLWICK_CALL pellwickGetMeterDescription(std::uint32_t index, wchar_t* vendor,
                                               wchar_t* product, wchar_t* revision, wchar_t* serial,
                                               std::uint16_t* vid, std::uint16_t* pid,
                                               std::uint8_t* driveCount, std::uint16_t* drives) {
    if (index >= exportState.meterList.size()) return false;
    if (!allPresent(vendor, product, revision, serial, vid, pid, driveCount, drives)) return false;
    const CceMeterDescription& meter = exportState.meterList[index];
    std::wcsncpy(vendor, meter.vendor.c_str(), PELLWICK_VENDOR_LENGTH);
    std::wcsncpy(product, meter.product.c_str(), PELLWICK_PRODUCT_LENGTH);
    std::wcsncpy(revision, meter.revision.c_str(), PELLWICK_REVISION_LENGTH);
    std::wcsncpy(serial, meter.serial.c_str(), PELLWICK_SERIAL_LENGTH);
    *vid = meter.vid;
    *pid = meter.pid;

    const std::vector<CceDiskPath> roots = CweDiskEnumerator().drivesOf(meter);
    *driveCount = static_cast<std::uint8_t>(roots.size());
    for (std::size_t drive = 0; drive < PELLWICK_MAX_DRIVES; ++drive) {
        drives[drive] = drive < roots.size() ? roots[drive].getPath().front() : 0;
    }
    return true;
}

bool PELLWICK_CALL pellwickOpen(const wchar_t* drive) {
    markBusy(drive);
    const NarrowString narrowDrive(drive);
    if (!narrowDrive.isWhole()) return false;
    auto meter = std::make_unique<VHQ::ChdMSDDataFlash>(narrowDrive.c_str());
    return meter->isMediaPresent() && installDevice(std::move(meter), /*mount=*/true);
}

std::int32_t PELLWICK_CALL pellwickMultiply3(std::int32_t a) {
    const Result pending = std::exchange(exportState.pendingError, Result::Ok);
    if (failed(pending)) return toCode(pending);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * 3);
}

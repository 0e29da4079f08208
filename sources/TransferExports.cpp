#include <algorithm>
#include <memory>

#include "CegProgress.h"
#include "ChdMSDDataFlash.h"
#include "ExportState.h"
#include "Exports.h"
#include "NarrowString.h"

using namespace VKX;
using VHQ::ChdMSDDataFlash;
using VHQ::kUnitBytes;

namespace {

constexpr std::uint32_t kComplete = CegProgress::kComplete;

void notifyProgress(std::uint8_t percent) {
    if (percent == exportState.lastPercent || exportState.progressCallback == nullptr) return;
    exportState.lastPercent = percent;
    exportState.progressCallback(percent);
}

// The device of one transfer, or null when transfers are refused.
std::unique_ptr<ChdMSDDataFlash> deviceForTransfer(const wchar_t* drive) {
    if (exportState.busyMarker || exportState.meterList.empty()) return nullptr;
    const NarrowString narrowDrive(drive);
    if (!narrowDrive.isWhole()) return nullptr;
    return std::make_unique<ChdMSDDataFlash>(narrowDrive.c_str());
}

std::uint32_t memoryBytes(const ChdMSDDataFlash& device) {
    return std::uint32_t{device.pageSize()} * device.pageCount();
}

// Reads or writes the image unit by unit from page 0 on, until one fails.
template <typename Image>
bool transferUnits(ChdMSDDataFlash& device,
                   bool (ChdMSDDataFlash::*move)(std::uint16_t, std::uint16_t, Image),
                   Image image) {
    const std::uint32_t pageSize = device.pageSize();
    const std::uint32_t step = std::max<std::uint32_t>(image.size() / kComplete, 1);
    notifyProgress(0);
    for (std::uint32_t at = 0; at < image.size(); at += kUnitBytes) {
        if (!(device.*move)(at / pageSize, at % pageSize, image.subspan(at, kUnitBytes))) {
            return false;
        }
        notifyProgress(std::min((at + kUnitBytes) / step, kComplete));
    }
    return true;
}

}  // namespace

void PELLWICK_CALL pellwickSetProgressCallback(ProgressCallback callback) {
    exportState.progressCallback = callback;
}

bool PELLWICK_CALL pellwickDownload(const wchar_t* drive, const void* image, std::uint32_t length) {
    const std::unique_ptr<ChdMSDDataFlash> device = deviceForTransfer(drive);
    if (!device || image == nullptr || !device->open()) return false;
    if (length % device->pageSize() != 0 || length > memoryBytes(*device)) return false;
    return transferUnits(*device, &ChdMSDDataFlash::writePage,
                         ConstBytes(static_cast<const std::uint8_t*>(image), length));
}

bool PELLWICK_CALL pellwickUpload(const wchar_t* drive, void* buffer, std::uint32_t* size) {
    const std::unique_ptr<ChdMSDDataFlash> device = deviceForTransfer(drive);
    if (!device || !device->open()) return false;
    if (buffer == nullptr) {
        if (size == nullptr) return false;
        *size = memoryBytes(*device);
        return true;
    }
    return transferUnits(*device, &ChdMSDDataFlash::readPage,
                         Bytes(static_cast<std::uint8_t*>(buffer), memoryBytes(*device)));
}

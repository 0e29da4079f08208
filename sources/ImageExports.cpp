#include <memory>
#include <utility>

#include "ChdVirtualDataFlash.h"
#include "ExportState.h"
#include "Exports.h"
#include "NarrowString.h"

using namespace VKX;

std::int32_t PELLWICK_CALL pellwickOpenFile(const wchar_t* path, std::int32_t mode) {
    markBusy(path);
    const NarrowString narrowPath(path);
    if (!narrowPath.isWhole()) return 0;
    auto image = std::make_unique<VHQ::ChdVirtualDataFlash>(narrowPath.c_str());
    if (!image->open()) return 0;

    const auto letter = static_cast<std::uint8_t>(mode);
    if (!installDevice(std::move(image), letter == PELLWICK_MODE_FLAT)) return 0;
    if (letter == (exportState.fileSystemPresent ? PELLWICK_MODE_FLAT : PELLWICK_MODE_RAW)) {
        return 1;
    }
    releaseDevice();
    return 0;
}

bool PELLWICK_CALL pellwickClose() {
    releaseDevice();
    return true;
}

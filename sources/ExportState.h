#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CceMeterDescription.h"
#include "CdmDataFlash.h"
#include "IKDataStorage.h"
#include "IKPartitionMagic.h"
#include "PellwickVer2.h"

namespace VKX {

using ProgressCallback = PellwickProgressCallback*;

// What the exports keep between calls. Nothing guards it against a second thread.
struct ExportState {
    // What the last getMeterCount found.
    std::vector<CceMeterDescription> meterList;

    // Set by every attempt to open a device, and never cleared.
    std::unique_ptr<DataFlash::CdmDataFlash> busyMarker;

    // The open device, which flatDevice points to.
    std::unique_ptr<VTR::IKDataStorage> device;

    // Whether the device had a valid header pair when it was installed.
    bool fileSystemPresent = false;

    // Set while the file system is mounted.
    std::unique_ptr<VTR::IKPartitionMagic> partitionMagic;

    ProgressCallback progressCallback = nullptr;

    // The last value that the callback heard, in whichever transfer.
    std::uint8_t lastPercent = 0;

    // What the next multiply3 answers in place of its product.
    Result pendingError = Result::Ok;
};

extern ExportState exportState;

// Notes that the host has asked for this path or drive, or for none when it is null.
void markBusy(const wchar_t* path);

// Makes an opened device the open device, in place of any other, and mounts its FLAT partition if
// it has one and `mount` is set. False, with no device left open, when the headers cannot be read
// or the mount fails.
[[nodiscard]] bool installDevice(std::unique_ptr<VTR::IKDataStorage> device, bool mount);

// Unmounts and releases the open device, if there is one.
void releaseDevice();

// NotOpen without an open device.
Result checkDeviceOpen();

// Passes a code on. After a MediumError no device is open, no meter is listed, and the error is
// pending.
Result handleMediaError(Result code);

}  // namespace VKX

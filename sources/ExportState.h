#pragma once

#include <memory>

#include "CdmDataFlash.h"
#include "IKDataStorage.h"
#include "IKPartitionMagic.h"

namespace VKX {

// What the exports keep between calls. Nothing guards it against a second thread.
struct ExportState {
    // Set by every attempt to open a device, and never cleared.
    std::unique_ptr<DataFlash::CdmDataFlash> busyMarker;

    // The open device, which flatDevice points to.
    std::unique_ptr<VTR::IKDataStorage> device;

    // Whether the device had a valid header pair when it was installed.
    bool fileSystemPresent = false;

    // Set while the file system is mounted.
    std::unique_ptr<VTR::IKPartitionMagic> partitionMagic;
};

extern ExportState exportState;

// Notes that the host has asked for this path or drive.
void markBusy(const wchar_t* path);

// Makes an opened device the open device, in place of any other, and mounts its FLAT partition if
// it has one and `mount` is set. False when that mount fails, which leaves no device open.
[[nodiscard]] bool installDevice(std::unique_ptr<VTR::IKDataStorage> device, bool mount);

// Unmounts and releases the open device, if there is one.
void releaseDevice();

}  // namespace VKX

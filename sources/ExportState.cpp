#include "ExportState.h"

#include <utility>

#include "CKKRV428FlatPartitionMagic.h"
#include "FlatHeader.h"
#include "FlatPageStore.h"

namespace VKX {
namespace {

constexpr std::uint8_t kMountOption = 1;

}  // namespace

ExportState exportState;

void markBusy(const wchar_t* path) {
    exportState.busyMarker = std::make_unique<DataFlash::CdmDataFlash>(path, path[0]);
}

bool installDevice(std::unique_ptr<VTR::IKDataStorage> device, bool mount) {
    releaseDevice();
    exportState.device = std::move(device);
    flatDevice = exportState.device.get();
    exportState.fileSystemPresent = flatHeaderValid();
    if (!exportState.fileSystemPresent || !mount) return true;

    exportState.partitionMagic = std::make_unique<KRV428::CKKRV428FlatPartitionMagic>();
    const bool mounted = exportState.partitionMagic->mount(kMountOption);
    if (!mounted) releaseDevice();
    return mounted;
}

void releaseDevice() {
    // Every change is on the device already, so unmounting has nothing to lose.
    if (exportState.partitionMagic) static_cast<void>(exportState.partitionMagic->unmount());
    exportState.partitionMagic.reset();
    exportState.fileSystemPresent = false;
    flatDevice = nullptr;
    exportState.device.reset();
}

Result checkDeviceOpen() {
    return flatDevice == nullptr ? Result::NotOpen : Result::Ok;
}

Result handleMediaError(Result code) {
    if (code == Result::MediumError) {
        releaseDevice();
        exportState.meterList.clear();
        exportState.pendingError = code;
    }
    return code;
}

}  // namespace VKX

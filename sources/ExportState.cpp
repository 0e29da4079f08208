#include "ExportState.h"

#include <utility>

#include "CKKRV428FlatPartitionMagic.h"
#include "FlatHeader.h"
#include "FlatPageStore.h"

namespace VKX {
namespace {

constexpr std::uint8_t kMountOption = 1;

// A device that does not deliver its headers must not pass for one that has none: raw writes would
// be let in over its partition.
bool detectFileSystem(bool mount) {
    const Result partition = flatProbePartition();
    if (failed(partition)) return partition == Result::NotFound;
    exportState.fileSystemPresent = true;
    if (!mount) return true;

    exportState.partitionMagic = std::make_unique<KRV428::CKKRV428FlatPartitionMagic>();
    return exportState.partitionMagic->mount(kMountOption);
}

}  // namespace

ExportState exportState;

void markBusy(const wchar_t* path) {
    // A call that names nothing has still been made, and the transfers refuse from then on.
    const wchar_t* const named = path != nullptr ? path : L"";
    exportState.busyMarker = std::make_unique<DataFlash::CdmDataFlash>(named, named[0]);
}

bool installDevice(std::unique_ptr<VTR::IKDataStorage> device, bool mount) {
    releaseDevice();
    exportState.device = std::move(device);
    flatDevice = exportState.device.get();
    const bool usable = detectFileSystem(mount);
    if (!usable) releaseDevice();
    return usable;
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

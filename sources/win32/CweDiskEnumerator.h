#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "IceDiskEnumerator.h"

namespace VKX {

// Finds meters in the Windows device tree: from each removable drive to its disk, and from there
// to the USB device, whose vendor id tells a meter. A drive that does not answer is passed over.
class CweDiskEnumerator : public IceDiskEnumerator {
public:
    static constexpr std::int32_t kNoDeviceNumber = -1;

    std::vector<CceMeterDescription> enumerateMeters() const override;
    std::vector<CceDiskPath> drivesOf(const CceMeterDescription& meter) const override;

    // The questions put to Windows. Those that fail answer nothing, kNoDeviceNumber or kNoDevice.
    static std::vector<std::wstring> removableDrives();
    static std::int32_t storageDeviceNumber(const std::wstring& root);
    static DeviceInstance diskDeviceInstance(std::int32_t number);
    static std::optional<std::wstring> deviceInstanceId(DeviceInstance instance);
    static DeviceInstance parentDeviceInstance(DeviceInstance instance);
    static DeviceInstance siblingDeviceInstance(DeviceInstance instance);
};

}  // namespace VKX

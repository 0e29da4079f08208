#include "win32/CweDiskEnumerator.h"

#include <algorithm>

#include "DeviceIds.h"

namespace VKX {
namespace {

constexpr std::uint16_t meterVendorId{PELLWICK_METER_VENDOR_ID};

}  // namespace

std::vector<CceMeterDescription> CweDiskEnumerator::enumerateMeters() const {
    std::vector<CceMeterDescription> meters;
    for (const std::wstring& root : removableDrives()) {
        const DeviceInstance disk = diskDeviceInstance(storageDeviceNumber(root));
        const std::optional<std::wstring> id = deviceInstanceId(disk);
        if (!id) continue;

        const DeviceInstance parent = parentDeviceInstance(disk);
        const std::uint32_t vidPid = parseVidPid(deviceInstanceId(parent).value_or(L""));
        CceMeterDescription meter = parseStorageId(*id);
        meter.diskInstance = disk;
        meter.parentInstance = parent;
        meter.vid = static_cast<std::uint16_t>(vidPid >> 16);
        meter.pid = static_cast<std::uint16_t>(vidPid);

        const bool listed =
            std::ranges::count(meters, parent, &CceMeterDescription::parentInstance) != 0;
        if (!listed && meter.vid == meterVendorId) meters.push_back(meter);
    }
    return meters;
}

std::vector<CceDiskPath> CweDiskEnumerator::drivesOf(const CceMeterDescription& meter) const {
    std::vector<CceDiskPath> drives;
    for (const std::wstring& root : removableDrives()) {
        const DeviceInstance disk = diskDeviceInstance(storageDeviceNumber(root));
        if (parentDeviceInstance(disk) != meter.parentInstance) continue;
        if (const std::optional<std::wstring> id = deviceInstanceId(disk)) {
            drives.emplace(drives.begin() + parseLun(*id) % (drives.size() + 1), root);
        }
    }
    return drives;
}

}  // namespace VKX

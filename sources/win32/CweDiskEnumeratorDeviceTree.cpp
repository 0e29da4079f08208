#include <array>
#include <cwchar>

#include "CKPCErrorManager.h"
#include "WindowsServices.h"
#include "win32/CweDiskEnumerator.h"

namespace VKX {
namespace {

std::int32_t deviceNumberAt(const wchar_t* path, DWORD sharing) {
    const QueryHandle device(path, sharing);
    STORAGE_DEVICE_NUMBER answer{};
    const bool answered =
        device.isOpen() &&
        controlDevice(device.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, &answer, sizeof answer);
    return answered ? static_cast<std::int32_t>(answer.DeviceNumber)
                    : CweDiskEnumerator::kNoDeviceNumber;
}

// The disks that are present when it is constructed.
class DiskList {
public:
    DiskList()
        : list_(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr,
                                     DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
    DiskList(const DiskList&) = delete;
    DiskList& operator=(const DiskList&) = delete;
    ~DiskList() {
        if (list_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(list_);
    }

    DeviceInstance find(std::int32_t number) const {
        if (list_ == INVALID_HANDLE_VALUE) return kNoDevice;
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof entry;
        for (DWORD index = 0; fetch(index, entry); ++index) {
            const std::optional<Disk> disk = describe(entry);
            if (disk && deviceNumberAt(disk->path.c_str(), FILE_SHARE_READ) == number) {
                return disk->instance;
            }
        }
        return kNoDevice;
    }

private:
    struct Disk {
        std::wstring path;
        DeviceInstance instance;
    };

    bool fetch(DWORD index, SP_DEVICE_INTERFACE_DATA& entry) const {
        return SetupDiEnumDeviceInterfaces(list_, nullptr, &GUID_DEVINTERFACE_DISK, index,
                                           &entry) != FALSE;
    }

    std::optional<Disk> describe(SP_DEVICE_INTERFACE_DATA& entry) const {
        using Detail = SP_DEVICE_INTERFACE_DETAIL_DATA_W;
        DWORD bytes = 0;
        SetupDiGetDeviceInterfaceDetailW(list_, &entry, nullptr, 0, &bytes, nullptr);
        if (bytes == 0) return std::nullopt;

        // The further records are room for the path, which runs on behind the first.
        std::vector<Detail> detail(bytes / sizeof(Detail) + 1);
        detail.front().cbSize = sizeof(Detail);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (SetupDiGetDeviceInterfaceDetailW(list_, &entry, detail.data(), bytes, nullptr,
                                             &device) == FALSE) {
            return std::nullopt;
        }
        return Disk{detail.front().DevicePath, device.DevInst};
    }

    HDEVINFO list_;
};

}  // namespace

std::vector<std::wstring> CweDiskEnumerator::removableDrives() {
    // Each root ends with a zero, and an empty one ends the list.
    std::wstring roots(GetLogicalDriveStringsW(0, nullptr) + 1, L'\0');
    const DWORD length = GetLogicalDriveStringsW(roots.size(), roots.data());
    if (length >= roots.size()) return {};

    std::vector<std::wstring> removable;
    for (std::size_t at = 0; at < length; at = roots.find(L'\0', at) + 1) {
        if (GetDriveTypeW(&roots[at]) == DRIVE_REMOVABLE) removable.emplace_back(&roots[at]);
    }
    return removable;
}

std::int32_t CweDiskEnumerator::storageDeviceNumber(const std::wstring& root) {
    CKPCErrorManager::require(!root.empty());
    std::array<wchar_t, 8> volumePath{};
    std::swprintf(volumePath.data(), volumePath.size(), LR"(\\.\%c:)", root.front());
    return deviceNumberAt(volumePath.data(), QueryHandle::kShareAll);
}

DeviceInstance CweDiskEnumerator::diskDeviceInstance(std::int32_t number) {
    // A volume that does not answer must not be matched with a disk that does not answer.
    return number == kNoDeviceNumber ? kNoDevice : DiskList().find(number);
}

std::optional<std::wstring> CweDiskEnumerator::deviceInstanceId(DeviceInstance instance) {
    ULONG length = 0;
    if (instance == kNoDevice || CM_Get_Device_ID_Size(&length, instance, 0) != CR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring id(length + 1, L'\0');
    if (CM_Get_Device_IDW(instance, id.data(), id.size(), 0) != CR_SUCCESS) return std::nullopt;
    id.resize(std::wcslen(id.c_str()));
    return id;
}

DeviceInstance CweDiskEnumerator::parentDeviceInstance(DeviceInstance instance) {
    DEVINST parent = kNoDevice;
    return CM_Get_Parent(&parent, instance, 0) == CR_SUCCESS ? parent : kNoDevice;
}

DeviceInstance CweDiskEnumerator::siblingDeviceInstance(DeviceInstance instance) {
    DEVINST sibling = kNoDevice;
    return CM_Get_Sibling(&sibling, instance, 0) == CR_SUCCESS ? sibling : kNoDevice;
}

}  // namespace VKX

/*
 * Answers device-tree queries from the list of simulated drives, without storing a tree. An
 * instance is a base number plus a drive letter, and driveOf() finds the drive again by comparing
 * sums. A caller opens a list, enumerates interfaces by index, gets each one's path and disk
 * instance, and goes on from there to the parent, siblings and ids. The kernel counts open lists,
 * and a list call made while none is open ends the process through expect().
 */
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "support/SimulatedServices.h"

namespace support::simulated {
namespace {

constexpr DWORD kInsufficientBuffer = 122;
constexpr DWORD kNoMoreItems = 259;

// A disk's instance is this plus its drive letter. A USB device's is that plus the letter of its
// first drive.
constexpr DEVINST kDisks = 0x100;
// For drive E, letter 0x45, the disk is 0x145 and the USB device 0x245. Letters stay below 0x100,
// so the two ranges cannot meet.
constexpr DEVINST kUsbDevices = 0x200;

// The counter's own address serves as the handle, so all open lists share one value and only their
// number is tracked.
HDEVINFO deviceList() {
    return &kernel->deviceLists;
}

void expectDiskList(HDEVINFO list) {
    expect(list == deviceList() && kernel->deviceLists > 0, "an open device list");
}

void expectDiskClass(const GUID* kind) {
    expect(kind != nullptr && kind->Data1 == 0x53F56307, "the class of disk interfaces");
}

// Unplugged drives are passed over, so their instances stop existing at once.
const SimulatedDrive* driveOf(DEVINST instance, DEVINST kind) {
    for (const SimulatedDrive& drive : kernel->computer.drives) {
        if (drive.pluggedIn && kind + drive.letter == instance) return &drive;
    }
    return nullptr;
}

// Empty for an unknown instance as well as for a drive whose id was left empty. Callers report
// both as a missing node.
std::wstring idOf(DEVINST instance) {
    if (const SimulatedDrive* drive = driveOf(instance, kDisks)) return drive->diskId;
    if (const SimulatedDrive* drive = driveOf(instance, kUsbDevices)) return drive->usbId;
    return {};
}

}  // namespace

std::wstring interfacePathOf(const SimulatedDrive& drive) {
    // The letter goes in as its character code, so the path for drive E ends in 69.
    return LR"(\\?\usbstor#disk#)" + std::to_wstring(drive.letter);
}

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* kind, const wchar_t* enumerator, HWND window,
                                     DWORD flags) {
    expectDiskClass(kind);
    expect(enumerator == nullptr && window == nullptr && flags == 0x12, "present interfaces");
    ++kernel->deviceLists;
    return deviceList();
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO list) {
    expectDiskList(list);
    --kernel->deviceLists;
    return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO list, SP_DEVINFO_DATA* device, const GUID* kind,
                                        DWORD index, SP_DEVICE_INTERFACE_DATA* found) {
    expectDiskList(list);
    expectDiskClass(kind);
    expect(device == nullptr && found->cbSize == sizeof *found, "a sized interface record");
    for (const SimulatedDrive& drive : kernel->computer.drives) {
        // The index counts plugged-in drives only, since the decrement is skipped for the others.
        // With E unplugged and F and G present, index 1 finds G.
        if (!drive.pluggedIn || index-- != 0) continue;
        // Carries the instance over to the detail call, which has nothing else to tell it the
        // drive.
        found->Reserved = kDisks + drive.letter;
        return TRUE;
    }
    return failWith(kNoMoreItems);
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO list, SP_DEVICE_INTERFACE_DATA* found,
                                             SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail,
                                             DWORD capacity, DWORD* needed,
                                             SP_DEVINFO_DATA* device) {
    constexpr std::size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    expectDiskList(list);
    const std::wstring path = interfacePathOf(*driveOf(found->Reserved, kDisks));
    const std::size_t pathBytes = (path.size() + 1) * sizeof(wchar_t);
    if (needed != nullptr) *needed = kPathOffset + pathBytes;
    // A first call with no capacity learns the size from `needed` and fails here, before either
    // record is touched. It may therefore pass null for both.
    if (capacity < kPathOffset + pathBytes) return failWith(kInsufficientBuffer);

    expect(detail->cbSize == sizeof *detail && device->cbSize == sizeof *device, "sized records");
    std::memcpy(reinterpret_cast<char*>(detail) + kPathOffset, path.c_str(), pathBytes);
    device->DevInst = found->Reserved;
    return TRUE;
}

CONFIGRET WINAPI CM_Get_Parent(DEVINST* parent, DEVINST instance, ULONG /*flags*/) {
    const SimulatedDrive* drive = driveOf(instance, kDisks);
    if (drive == nullptr) return CR_NO_SUCH_DEVNODE;
    // The first drive with the same usbId names the device, so E and F on one device both get
    // 0x245 as parent. The search cannot come up empty, as the drive itself is in the list.
    const auto& drives = kernel->computer.drives;
    *parent = kUsbDevices + std::ranges::find(drives, drive->usbId, &SimulatedDrive::usbId)->letter;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Sibling(DEVINST* sibling, DEVINST instance, ULONG /*flags*/) {
    const SimulatedDrive* drive = driveOf(instance, kDisks);
    bool passed = false;
    for (const SimulatedDrive& other : kernel->computer.drives) {
        if (passed && other.usbId == drive->usbId) {
            *sibling = kDisks + other.letter;
            return CR_SUCCESS;
        }
        // Set only once the loop has reached the drive itself, so siblings lead forward through
        // the list and a walk from the first one ends after the last.
        passed = passed || &other == drive;
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET WINAPI CM_Get_Device_ID_Size(ULONG* length, DEVINST instance, ULONG /*flags*/) {
    *length = idOf(instance).size();
    return *length == 0 ? CR_NO_SUCH_DEVNODE : CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_IDW(DEVINST instance, wchar_t* buffer, ULONG capacity,
                                   ULONG /*flags*/) {
    const std::wstring id = idOf(instance);
    if (id.empty()) return CR_NO_SUCH_DEVNODE;
    // CM_Get_Device_ID_Size leaves out the terminator, so the caller has to add one: an id of 20
    // characters needs a capacity of 21.
    expect(capacity == id.size() + 1, "room for the id and its terminator");
    std::copy_n(id.c_str(), capacity, buffer);
    return CR_SUCCESS;
}

}  // namespace support::simulated

#pragma once

// Takes the place of the Windows headers on other platforms, with just what this project uses.
//
// Each service is a pointer, like an entry of an import table. At first they describe a computer
// without drives and without a console; the tests point them at a simulation.

#include <cstdint>
#include <cwchar>

using BOOL = int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned;
using ULONG = std::uint32_t;
using HANDLE = void*;
using HWND = void*;
struct OVERLAPPED;
struct SECURITY_ATTRIBUTES;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(std::intptr_t{-1}))

namespace standIn {

template <auto kAnswer, typename... Arguments>
decltype(kAnswer) always(Arguments... /*ignored*/) {
    return kAnswer;
}

template <typename... Arguments>
HANDLE noHandle(Arguments... /*ignored*/) {
    return INVALID_HANDLE_VALUE;
}

}  // namespace standIn

// The system.

inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr std::uint8_t VER_NT_WORKSTATION = 1;

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    std::uint8_t wProductType;
};
using OSVERSIONINFOW = OSVERSIONINFOEXW;

inline DWORD (*GetLastError)() = standIn::always<ERROR_FILE_NOT_FOUND>;
inline BOOL (*GetVersionExW)(OSVERSIONINFOW* version) = standIn::always<FALSE>;
inline void (*Sleep)(DWORD milliseconds) = [](DWORD /*milliseconds*/) {};

template <typename... Arguments>
int wsprintfW(wchar_t* text, const wchar_t* format, Arguments... arguments) {
    constexpr std::size_t kLongestText = 1024;
    return std::swprintf(text, kLongestText, format, arguments...);
}

// Volumes and disks.

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD FILE_SHARE_WRITE = 2;
inline constexpr DWORD FILE_SHARE_DELETE = 4;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD FSCTL_LOCK_VOLUME = 0x90018;
inline constexpr DWORD FSCTL_UNLOCK_VOLUME = 0x9001C;
inline constexpr DWORD IOCTL_DISK_GET_DRIVE_GEOMETRY_EX = 0x700A0;
inline constexpr DWORD IOCTL_STORAGE_CHECK_VERIFY = 0x2D4800;
inline constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x2D1080;
inline constexpr UINT DRIVE_REMOVABLE = 2;

struct STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;
    DWORD DeviceNumber;
    DWORD PartitionNumber;
};

inline HANDLE (*CreateFileW)(const wchar_t* path, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES*,
                             DWORD disposition, DWORD flags, HANDLE model) = standIn::noHandle;
inline BOOL (*CloseHandle)(HANDLE) = standIn::always<FALSE>;
inline BOOL (*DeviceIoControl)(HANDLE, DWORD code, void* input, DWORD inputBytes, void* output,
                               DWORD capacity, DWORD* returned,
                               OVERLAPPED*) = standIn::always<FALSE>;
inline DWORD (*SetFilePointer)(HANDLE, LONG distance, LONG* distanceHigh,
                               DWORD origin) = standIn::always<INVALID_SET_FILE_POINTER>;
inline BOOL (*ReadFile)(HANDLE, void* buffer, DWORD bytes, DWORD* moved,
                        OVERLAPPED*) = standIn::always<FALSE>;
inline BOOL (*WriteFile)(HANDLE, const void* data, DWORD bytes, DWORD* moved,
                         OVERLAPPED*) = standIn::always<FALSE>;
inline BOOL (*FlushFileBuffers)(HANDLE) = standIn::always<FALSE>;
inline DWORD (*GetLogicalDriveStringsW)(DWORD capacity, wchar_t* roots) = standIn::always<DWORD{0}>;
inline UINT (*GetDriveTypeW)(const wchar_t* root) = standIn::always<UINT{0}>;

// The device tree.

using CONFIGRET = DWORD;
using DEVINST = DWORD;
using HDEVINFO = void*;

struct GUID {
    std::uint32_t Data1;
};

inline constexpr GUID GUID_DEVINTERFACE_DISK{0x53F56307};
inline constexpr DWORD DIGCF_PRESENT = 0x02;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;
inline constexpr CONFIGRET CR_SUCCESS = 0;
inline constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    std::uintptr_t Reserved;
};

// The path runs on behind the record.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    wchar_t DevicePath[1];
};

struct SP_DEVINFO_DATA {
    DWORD cbSize;
    DEVINST DevInst;
};

inline HDEVINFO (*SetupDiGetClassDevsW)(const GUID* kind, const wchar_t* enumerator, HWND,
                                        DWORD flags) = standIn::noHandle;
inline BOOL (*SetupDiEnumDeviceInterfaces)(HDEVINFO, SP_DEVINFO_DATA*, const GUID* kind,
                                           DWORD index,
                                           SP_DEVICE_INTERFACE_DATA*) = standIn::always<FALSE>;
inline BOOL (*SetupDiGetDeviceInterfaceDetailW)(HDEVINFO, SP_DEVICE_INTERFACE_DATA*,
                                                SP_DEVICE_INTERFACE_DETAIL_DATA_W*, DWORD capacity,
                                                DWORD* needed,
                                                SP_DEVINFO_DATA*) = standIn::always<FALSE>;
inline BOOL (*SetupDiDestroyDeviceInfoList)(HDEVINFO) = standIn::always<FALSE>;
inline CONFIGRET (*CM_Get_Parent)(DEVINST* parent, DEVINST,
                                  ULONG flags) = standIn::always<CR_NO_SUCH_DEVNODE>;
inline CONFIGRET (*CM_Get_Sibling)(DEVINST* sibling, DEVINST,
                                   ULONG flags) = standIn::always<CR_NO_SUCH_DEVNODE>;
inline CONFIGRET (*CM_Get_Device_ID_Size)(ULONG* length, DEVINST,
                                          ULONG flags) = standIn::always<CR_NO_SUCH_DEVNODE>;
inline CONFIGRET (*CM_Get_Device_IDW)(DEVINST, wchar_t* id, ULONG capacity,
                                      ULONG flags) = standIn::always<CR_NO_SUCH_DEVNODE>;

// The console.

inline constexpr DWORD STD_OUTPUT_HANDLE = 0xFFFFFFF5;

struct COORD {
    std::int16_t X;
    std::int16_t Y;
};

struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwCursorPosition;
};

inline HANDLE (*GetStdHandle)(DWORD stream) = standIn::noHandle;
inline BOOL (*GetConsoleScreenBufferInfo)(HANDLE,
                                          CONSOLE_SCREEN_BUFFER_INFO*) = standIn::always<FALSE>;
inline BOOL (*SetConsoleCursorPosition)(HANDLE, COORD) = standIn::always<FALSE>;

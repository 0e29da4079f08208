#pragma once

// The inside of SimulatedWindows: the functions that take the place of Windows' own.
//
// They compare flags and control codes with plain numbers, so that a wrong constant in the
// stand-in for the Windows headers cannot go unnoticed.

#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>

#include "WindowsServices.h"
#include "support/SimulatedWindows.h"

#ifndef _WIN32
#define WINAPI
#endif

// clang-format off
#define FOR_EACH_SIMULATED_SERVICE(X)                                                           \
    X(GetLastError) X(GetVersionExW) X(Sleep)                                                   \
    X(GetStdHandle) X(GetConsoleScreenBufferInfo) X(SetConsoleCursorPosition)                   \
    X(CreateFileW) X(CloseHandle) X(DeviceIoControl) X(SetFilePointer)                          \
    X(ReadFile) X(WriteFile) X(FlushFileBuffers) X(GetLogicalDriveStringsW) X(GetDriveTypeW)    \
    X(SetupDiGetClassDevsW) X(SetupDiEnumDeviceInterfaces) X(SetupDiGetDeviceInterfaceDetailW)  \
    X(SetupDiDestroyDeviceInfoList)                                                             \
    X(CM_Get_Parent) X(CM_Get_Sibling) X(CM_Get_Device_ID_Size) X(CM_Get_Device_IDW)
// clang-format on

namespace support::simulated {

#define DECLARE_LIKE_WINDOWS(name) std::remove_pointer_t<decltype(::name)> name;
FOR_EACH_SIMULATED_SERVICE(DECLARE_LIKE_WINDOWS)
#undef DECLARE_LIKE_WINDOWS

struct OpenFile {
    SimulatedDrive* drive;
    bool reachesData;
    std::size_t position = 0;
};

struct Kernel {
    explicit Kernel(SimulatedWindows& owner) : computer(owner) {}

    SimulatedWindows& computer;
    std::map<HANDLE, OpenFile> files;
    std::uintptr_t filesOpened = 0;
    int deviceLists = 0;
    DWORD lastError = 0;
};

// Present while a SimulatedWindows lives.
extern std::optional<Kernel> kernel;

// Ends the process with a message when the caller has broken a rule.
void expect(bool kept, const char* rule);

// Sets the last error and answers FALSE.
BOOL failWith(DWORD reason);

// The path under which the device tree offers a drive's disk.
std::wstring interfacePathOf(const SimulatedDrive& drive);

}  // namespace support::simulated

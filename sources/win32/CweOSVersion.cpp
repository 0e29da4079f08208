#include "CweOSVersion.h"

#include "TraceLine.h"
#include "WindowsServices.h"

namespace CweOSVersion {
namespace {

constexpr const char* kSourcePath = "../../../Tools-PC/Pellwick/sources/win32/CweOSVersion";
constexpr int kVersionLine = 45;

// All zero when Windows does not tell.
OSVERSIONINFOEXW queryVersion() {
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)) == FALSE) return {};
    return version;
}

}  // namespace

bool isVista() {
    const OSVERSIONINFOEXW version = queryVersion();
    TraceLine(kSourcePath, kVersionLine)
        << "OS version" << version.dwMajorVersion << version.dwMinorVersion << version.wProductType;
    return version.dwMajorVersion == 6 && version.dwMinorVersion == 0 &&
           version.wProductType == VER_NT_WORKSTATION;
}

}  // namespace CweOSVersion

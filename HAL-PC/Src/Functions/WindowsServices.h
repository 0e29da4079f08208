#pragma once

// The one way to the services of Windows. Include it from source files only: it brings a great
// many macros along.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>
#include <winioctl.h>
#else
#include "native/WindowsStandIn.h"
#endif

// A control request to a volume or a disk that takes no input.
inline bool controlDevice(HANDLE device, DWORD code, void* output = nullptr, DWORD capacity = 0) {
    DWORD returned = 0;
    return DeviceIoControl(device, code, nullptr, 0, output, capacity, &returned, nullptr) != FALSE;
}

// A volume or a disk opened without access rights: good for questions, never for its data.
class QueryHandle {
public:
    static constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    QueryHandle(const wchar_t* path, DWORD sharing)
        : handle_(CreateFileW(path, 0, sharing, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    QueryHandle(const QueryHandle&) = delete;
    QueryHandle& operator=(const QueryHandle&) = delete;
    ~QueryHandle() {
        if (isOpen()) CloseHandle(handle_);
    }

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

#include <algorithm>
#include <string>

#include "support/SimulatedServices.h"

namespace support::simulated {
namespace {

constexpr DWORD kFileNotFound = 2;
constexpr DWORD kAccessDenied = 5;
constexpr DWORD kNotReady = 21;
constexpr DWORD kGeneralFailure = 31;

std::wstring volumePathOf(const SimulatedDrive& drive) {
    return LR"(\\.\)" + std::wstring(1, drive.letter) + L':';
}

std::wstring rootOf(const SimulatedDrive& drive) {
    return std::wstring(1, drive.letter) + L":\\";
}

SimulatedDrive* driveAt(const std::wstring& path, std::wstring (*pathOf)(const SimulatedDrive&)) {
    for (SimulatedDrive& drive : kernel->computer.drives) {
        if (drive.pluggedIn && pathOf(drive) == path) return &drive;
    }
    return nullptr;
}

HANDLE refuseOpen(DWORD reason) {
    failWith(reason);
    return INVALID_HANDLE_VALUE;
}

OpenFile& fileOf(HANDLE handle) {
    const auto found = kernel->files.find(handle);
    expect(found != kernel->files.end(), "an open handle");
    return found->second;
}

OpenFile& volumeOf(HANDLE handle) {
    OpenFile& file = fileOf(handle);
    expect(file.reachesData, "a volume opened for reading and writing");
    return file;
}

// Counts a call that needs the medium, and tells whether that is still there.
bool reachMedium(SimulatedDrive& drive, int& count) {
    ++count;
    std::optional<int>& callsLeft = drive.faults.callsUntilUnplugged;
    if (callsLeft && (*callsLeft)-- == 0) {
        callsLeft.reset();
        drive.pluggedIn = false;
    }
    return drive.pluggedIn;
}

BOOL tellSize(const SimulatedDrive& drive, Bytes answer) {
    expect(answer.size() == 40, "40 bytes for the drive geometry");
    if (!drive.pluggedIn || drive.faults.sizeQueryFails) return failWith(kNotReady);
    const std::uint64_t bytes = drive.claimedBytes.value_or(drive.medium->size());
    std::ranges::fill(answer, 0x55);
    storeLittle32(answer, 24, static_cast<std::uint32_t>(bytes));
    storeLittle32(answer, 28, static_cast<std::uint32_t>(bytes >> 32));
    return TRUE;
}

BOOL tellNumber(const SimulatedDrive& drive, Bytes answer) {
    expect(answer.size() == 12, "12 bytes for the device number");
    if (!drive.pluggedIn || drive.faults.numberQueryFails) return failWith(kNotReady);
    std::ranges::fill(answer, 0x55);
    storeLittle32(answer, 4, drive.letter - 'A');
    return TRUE;
}

// What reads and writes share. `move` gets the position and the number of bytes to move.
BOOL transfer(OpenFile& file, int& count, const void* buffer, DWORD bytes, DWORD& moved,
              auto move) {
    SimulatedDrive& drive = *file.drive;
    expect(reinterpret_cast<std::uintptr_t>(buffer) % kSectorBytes == 0, "an aligned buffer");
    expect(bytes % kSectorBytes == 0 && file.position % kSectorBytes == 0, "whole sectors");
    expect(file.position + bytes <= drive.medium->size(), "a transfer within the disk");
    moved = 0;
    if (!reachMedium(drive, count)) return failWith(kNotReady);

    bool succeeds = true;
    moved = bytes;
    if (auto& bad = drive.faults.badTransfer; bad && bad->goodTransfersBefore-- == 0) {
        succeeds = bad->reportsSuccess;
        moved = std::min<DWORD>(bytes, bad->bytesMoved);
        bad.reset();
    }
    move(file.position, moved);
    file.position += moved;
    return succeeds ? TRUE : failWith(kGeneralFailure);
}

}  // namespace

HANDLE WINAPI CreateFileW(const wchar_t* path, DWORD access, DWORD sharing,
                          SECURITY_ATTRIBUTES* security, DWORD disposition, DWORD flags,
                          HANDLE model) {
    expect(security == nullptr && disposition == 3 && model == nullptr, "OPEN_EXISTING, plainly");
    SimulatedDrive* disk = driveAt(path, interfacePathOf);
    SimulatedDrive* drive = disk != nullptr ? disk : driveAt(path, volumePathOf);
    if (drive == nullptr) return refuseOpen(kFileNotFound);

    const bool reachesData = access != 0;
    if (reachesData) {
        expect(disk == nullptr && access == 0xC0000000 && sharing == 3 && flags == 0xB0000000,
               "a shared, unbuffered, write-through volume");
        if (drive->faults.refusedOpens > 0) {
            --drive->faults.refusedOpens;
            return refuseOpen(drive->faults.refusalReason);
        }
        if (drive->locked) return refuseOpen(kAccessDenied);
    } else {
        expect(sharing == (disk != nullptr ? 1 : 7) && flags == 0, "the sharing of a query");
    }
    const auto handle = reinterpret_cast<HANDLE>(++kernel->filesOpened);
    kernel->files.emplace(handle, OpenFile{drive, reachesData});
    return handle;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (fileOf(handle).drive->faults.closeFails) return failWith(kGeneralFailure);
    kernel->files.erase(handle);
    return TRUE;
}

BOOL WINAPI DeviceIoControl(HANDLE handle, DWORD code, void* input, DWORD inputBytes, void* output,
                            DWORD capacity, DWORD* returned, OVERLAPPED* overlapped) {
    expect(input == nullptr && inputBytes == 0 && returned != nullptr && overlapped == nullptr,
           "a synchronous control request without input");
    *returned = capacity;
    const Bytes answer(static_cast<std::uint8_t*>(output), capacity);
    if (code == 0x700A0) return tellSize(*fileOf(handle).drive, answer);
    if (code == 0x2D1080) return tellNumber(*fileOf(handle).drive, answer);

    expect(answer.empty(), "no output buffer");
    SimulatedDrive& drive = *volumeOf(handle).drive;
    if (code == 0x2D4800) {
        return reachMedium(drive, drive.counts.mediumChecks) ? TRUE : failWith(kNotReady);
    }
    expect(code == 0x90018 || code == 0x9001C, "a known control code");
    drive.locked = code == 0x90018;
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD origin) {
    expect(distance >= 0 && distanceHigh == nullptr && origin == 0, "a seek from the beginning");
    OpenFile& file = volumeOf(handle);
    if (!reachMedium(*file.drive, file.drive->counts.seeks) || file.drive->faults.seekFails) {
        failWith(kNotReady);
        return 0xFFFFFFFF;
    }
    file.position = distance;
    return distance;
}

BOOL WINAPI ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* moved,
                     OVERLAPPED* overlapped) {
    expect(moved != nullptr && overlapped == nullptr, "a synchronous read");
    OpenFile& file = volumeOf(handle);
    return transfer(file, file.drive->counts.reads, buffer, bytes, *moved,
                    [&](std::size_t at, std::size_t count) {
                        file.drive->medium->read(at, {static_cast<std::uint8_t*>(buffer), count});
                    });
}

BOOL WINAPI WriteFile(HANDLE handle, const void* data, DWORD bytes, DWORD* moved,
                      OVERLAPPED* overlapped) {
    expect(moved != nullptr && overlapped == nullptr, "a synchronous write");
    OpenFile& file = volumeOf(handle);
    return transfer(
        file, file.drive->counts.writes, data, bytes, *moved,
        [&](std::size_t at, std::size_t count) {
            file.drive->medium->write(at, {static_cast<const std::uint8_t*>(data), count});
        });
}

BOOL WINAPI FlushFileBuffers(HANDLE handle) {
    SimulatedDrive& drive = *volumeOf(handle).drive;
    return reachMedium(drive, drive.counts.flushes) ? TRUE : failWith(kNotReady);
}

DWORD WINAPI GetLogicalDriveStringsW(DWORD capacity, wchar_t* buffer) {
    std::wstring roots;
    for (const SimulatedDrive& drive : kernel->computer.drives) {
        if (drive.pluggedIn) roots += rootOf(drive) + L'\0';
    }
    if (capacity <= roots.size()) return roots.size() + 1;
    std::copy_n(roots.c_str(), roots.size() + 1, buffer);
    return roots.size();
}

UINT WINAPI GetDriveTypeW(const wchar_t* root) {
    constexpr UINT kNoSuchRoot = 1, kRemovable = 2, kFixed = 3;
    const SimulatedDrive* drive = driveAt(root, rootOf);
    if (drive == nullptr) return kNoSuchRoot;
    return drive->removable ? kRemovable : kFixed;
}

}  // namespace support::simulated

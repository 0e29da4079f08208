/*
 * Holds the state shared by the simulated Windows calls, with their version, sleep and console
 * functions. Calls that fail as Windows would go through failWith() and leave a reason for
 * GetLastError(), whereas a caller's broken rule ends the process in expect().
 */
#include <cstdio>
#include <cstdlib>

#include "support/SimulatedServices.h"

namespace support::simulated {
namespace {

constexpr DWORD kInvalidHandle = 6;
constexpr DWORD kInvalidParameter = 87;

HANDLE standardOutput() {
    // The address exists whether or not there is a console, so asking for the handle succeeds even
    // without one.
    return &kernel->computer.console;
}

}  // namespace

std::optional<Kernel> kernel;

void expect(bool kept, const char* rule) {
    if (kept) return;
    std::fprintf(stderr, "The simulated Windows expects: %s\n", rule);
    std::abort();
}

BOOL failWith(DWORD reason) {
    kernel->lastError = reason;
    return FALSE;
}

DWORD WINAPI GetLastError() {
    return kernel->lastError;
}

BOOL WINAPI GetVersionExW(OSVERSIONINFOW* record) {
    // The product type lies beyond the plain record, so the caller must really have passed the
    // extended one.
    expect(record->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW), "an extended version record");
    const auto& version = kernel->computer.version;
    if (!version) return failWith(kInvalidParameter);
    auto* extended = reinterpret_cast<OSVERSIONINFOEXW*>(record);
    extended->dwMajorVersion = version->major;
    extended->dwMinorVersion = version->minor;
    extended->wProductType = version->productType;
    return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) {
    // Only noted for the test, so nothing waits.
    kernel->computer.sleeps.push_back(milliseconds);
}

HANDLE WINAPI GetStdHandle(DWORD stream) {
    expect(stream == static_cast<DWORD>(-11), "only standard output is asked for");
    return standardOutput();
}

BOOL WINAPI GetConsoleScreenBufferInfo(HANDLE output, CONSOLE_SCREEN_BUFFER_INFO* info) {
    auto& console = kernel->computer.console;
    if (output != standardOutput() || !console) return failWith(kInvalidHandle);
    // cursor() first shows the flushed output, so the position includes it.
    const auto [column, row] = console->cursor();
    info->dwCursorPosition = {static_cast<short>(column), static_cast<short>(row)};
    return TRUE;
}

BOOL WINAPI SetConsoleCursorPosition(HANDLE output, COORD position) {
    auto& console = kernel->computer.console;
    // A caller learns from GetConsoleScreenBufferInfo that there is no console, so moving the
    // cursor without one counts as a broken rule.
    expect(output == standardOutput() && console, "a console to move the cursor on");
    console->moveCursor(
        {static_cast<std::size_t>(position.X), static_cast<std::size_t>(position.Y)});
    return TRUE;
}

}  // namespace support::simulated

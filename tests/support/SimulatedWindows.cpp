#include "support/SimulatedWindows.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <utility>

#include "support/SimulatedServices.h"

namespace support {
namespace {

constexpr unsigned kMeterVendor = PELLWICK_METER_VENDOR_ID;

std::wstring usbIdOf(unsigned vendor, char letter) {
    wchar_t id[64];
    std::swprintf(id, std::size(id), LR"(USB\VID_%04X&PID_00B2\SN-%c)", vendor, letter);
    return id;
}

// Trades the stand-in's services for the simulated ones, or back.
void exchangeServices() {
#ifndef _WIN32
#define EXCHANGE(name)                          \
    static auto other##name = &simulated::name; \
    std::swap(::name, other##name);
    FOR_EACH_SIMULATED_SERVICE(EXCHANGE)
#endif
}

}  // namespace

SimulatedWindows::SimulatedWindows() {
    simulated::expect(!simulated::kernel, "only one SimulatedWindows at a time");
    simulated::kernel.emplace(*this);
    exchangeServices();
}

SimulatedWindows::~SimulatedWindows() {
    exchangeServices();
    simulated::kernel.reset();
}

SimulatedDrive& SimulatedWindows::attachMeter(char letter, std::size_t sectors) {
    return attachMeter(letter, Medium::inMemory(sectors * kSectorBytes));
}

SimulatedDrive& SimulatedWindows::attachMeter(char letter, std::unique_ptr<Medium> medium) {
    SimulatedDrive& drive = drives.emplace_back();
    drive.letter = letter;
    drive.medium = std::move(medium);
    drive.diskId =
        LR"(USBSTOR\DISK&VEN_ACME&PROD_METER&REV_1.00\SN-)" + std::wstring(1, letter) + L"&0";
    drive.usbId = usbIdOf(kMeterVendor, letter);
    return drive;
}

SimulatedDrive& SimulatedWindows::attachLun(char letter, const SimulatedDrive& meter, int lun) {
    SimulatedDrive& drive = attachMeter(letter, kSmallMeterSectors);
    drive.diskId = meter.diskId.substr(0, meter.diskId.rfind(L'&') + 1) + std::to_wstring(lun);
    drive.usbId = meter.usbId;
    return drive;
}

SimulatedDrive& SimulatedWindows::attachStick(char letter) {
    SimulatedDrive& drive = attachMeter(letter, 100);
    drive.diskId = LR"(USBSTOR\DISK&VEN_OTHER&PROD_STICK&REV_2.00\77&0)";
    drive.usbId = usbIdOf(kMeterVendor ^ 0x1000, letter);
    return drive;
}

bool SimulatedWindows::allReleased() const {
    return simulated::kernel->files.empty() && simulated::kernel->deviceLists == 0 &&
           std::ranges::none_of(drives, &SimulatedDrive::locked);
}

SimulatedWindows::Function SimulatedWindows::service(std::string_view name) {
#define MATCH(function) \
    if (name == #function) return reinterpret_cast<Function>(&simulated::function);
    FOR_EACH_SIMULATED_SERVICE(MATCH)
    return nullptr;
}

}  // namespace support

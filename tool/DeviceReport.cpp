#include "DeviceReport.h"

#include <array>
#include <cstdio>
#include <tuple>

namespace tool {

void printGeometry(const VHQ::ChdMSDDataFlash& device) {
    std::printf("Device geometry %d %d %d\n", device.pageCount(), device.pageSize(),
                device.pageSize() / VHQ::kUnitBytes);
    const int reserved = static_cast<int>(device.reservedSectors());
    if (reserved != 0) std::printf("RamDisk %d\n", reserved);
}

void testDevice(const char* path) {
    constexpr std::uint16_t kTestedPage = 1;
    VHQ::ChdMSDDataFlash device(path);
    if (!device.open()) return;
    printGeometry(device);
    std::array<std::uint8_t, VHQ::kLargestPageBytes> page;
    std::ignore = device.readPage(kTestedPage, 0, page);
}

}  // namespace tool

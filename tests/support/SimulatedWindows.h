#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "support/SimulatedConsole.h"
#include "support/SimulatedDrive.h"

namespace support {

// A computer with drives, a device tree and perhaps a console, and a sleep that only counts:
//
//     SimulatedWindows windows;
//     SimulatedDrive& meter = windows.attachMeter('E');
//
// On Linux it answers the product's calls to Windows for as long as it lives; a 32-bit program
// points a module's imports at service(). Only one may exist at a time. A call with other flags,
// sizes or alignment than a real meter needs, or on a closed handle, ends the process.
class SimulatedWindows {
public:
    struct Version {
        std::uint32_t major;
        std::uint32_t minor;
        std::uint8_t productType;
    };

    SimulatedWindows();
    SimulatedWindows(const SimulatedWindows&) = delete;
    SimulatedWindows& operator=(const SimulatedWindows&) = delete;
    ~SimulatedWindows();

    // A further meter with one drive: vendor ACME, product METER, revision 1.00, product id 0x00B2,
    // and the serial "SN-" followed by the letter. Drives are listed in the order of attachment.
    SimulatedDrive& attachMeter(char letter, std::size_t sectors = kMeterSectors);
    SimulatedDrive& attachMeter(char letter, std::unique_ptr<Medium> medium);
    // A further drive of the same meter.
    SimulatedDrive& attachLun(char letter, const SimulatedDrive& meter, int lun);
    // A USB stick of another maker.
    SimulatedDrive& attachStick(char letter);

    // No handle and no device list is open, and no volume locked.
    bool allReleased() const;

    // The simulation of the Windows function of that name, or null.
    using Function = void (*)();
    static Function service(std::string_view name);

    std::deque<SimulatedDrive> drives;
    // Without one, the query fails.
    std::optional<Version> version = Version{10, 0, 1};
    std::optional<SimulatedConsole> console;
    // The milliseconds of each sleep.
    std::vector<std::uint32_t> sleeps;
};

}  // namespace support

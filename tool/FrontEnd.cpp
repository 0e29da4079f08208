#include "FrontEnd.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "DeviceReport.h"
#include "Exports.h"
#include "NarrowString.h"
#include "Options.h"

namespace tool {
namespace {

struct Meter {
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serial;
    std::string letters;
};

// A field that is full has no terminator.
std::string textOf(const auto& field) {
    const std::wstring wide(field.begin(), std::ranges::find(field, 0));
    return VKX::NarrowString(wide.c_str()).c_str();
}

std::optional<Meter> describeFirstMeter() {
    std::array<wchar_t, PELLWICK_VENDOR_LENGTH> vendor{};
    std::array<wchar_t, PELLWICK_PRODUCT_LENGTH> product{};
    std::array<wchar_t, PELLWICK_REVISION_LENGTH> revision{};
    std::array<wchar_t, PELLWICK_SERIAL_LENGTH> serial{};
    std::array<std::uint16_t, PELLWICK_MAX_DRIVES> drives{};
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint8_t driveCount = 0;
    if (!pellwickGetMeterDescription(0, vendor.data(), product.data(), revision.data(),
                                     serial.data(), &vid, &pid, &driveCount, drives.data())) {
        return std::nullopt;
    }
    return Meter{textOf(vendor), textOf(product), textOf(revision), textOf(serial), textOf(drives)};
}

void printDescription(const Meter& meter) {
    std::printf("vn %s\npn %s\nr  %.4s\nsn %s\nd  %s\n", meter.vendor.c_str(),
                meter.product.c_str(), meter.revision.c_str(), meter.serial.c_str(),
                meter.letters.c_str());
}

void testDrives(const Meter& meter) {
    for (const char letter : meter.letters) {
        const std::string path = letter + std::string(":/");
        std::printf("Testing device %s\n", path.c_str());
        printDescription(meter);
        testDevice(path.c_str());
        std::putchar('\n');
    }
}

}  // namespace

ExitCode runFrontEnd(int argc, char** argv) {
    const std::uint32_t meterCount = pellwickGetMeterCount();
    Options options;
    if (const std::optional<ExitCode> end = options.read(argc, argv)) return *end;
    if (meterCount == 0) return endWith("No meter found!");
    if (meterCount > 1) return endWith("Found more then one meter!", ExitCode::SeveralMeters);
    if (!options.hasWork()) return endWith("Nothing to do!", ExitCode::NothingToDo);

    const std::optional<Meter> meter = describeFirstMeter();
    if (!meter) return ExitCode::Done;
    if (options.diskNumber() < 0 || options.diskNumber() >= std::ssize(meter->letters)) {
        return endWith("Disk not available!");
    }
    if (options.verbose()) printDescription(*meter);
    if (options.test()) testDrives(*meter);
    return ExitCode::Done;
}

}  // namespace tool

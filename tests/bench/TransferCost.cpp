// Whole memories to and from a simulated meter whose disk is a file.

#include <array>

#include "Exports.h"
#include "WindowsServices.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "host/FreshLibrary.h"
#include "support/CapturedOutput.h"
#include "support/FlatImage.h"
#include "support/SimulatedWindows.h"

namespace bench {
namespace {

using namespace support;

constexpr std::size_t kMemoryBytes = flat::kPages * flat::kPageBytes;
constexpr std::size_t kUnits = kMemoryBytes / VHQ::kUnitBytes;
constexpr int kRounds = 30;

enum class Direction { Download, Upload };

// One ReadFile or WriteFile for each unit's sector. The medium checks, the flushes and the packing
// are left out, so they count against the library.
void transferBare(Direction direction) {
    HANDLE volume = CreateFileW(
        LR"(\\.\E:)", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_FLAG_RANDOM_ACCESS,
        nullptr);
    SetFilePointer(volume, (kMeterSectors - kUnits) * kSectorBytes, nullptr, FILE_BEGIN);
    alignas(kSectorBytes) std::array<std::uint8_t, kSectorBytes> sector{};
    for (std::size_t unit = 0; unit < kUnits; ++unit) {
        DWORD moved = 0;
        const BOOL done = direction == Direction::Download
                              ? WriteFile(volume, sector.data(), sector.size(), &moved, nullptr)
                              : ReadFile(volume, sector.data(), sector.size(), &moved, nullptr);
        insist(done != FALSE, "a bare transfer");
    }
    CloseHandle(volume);
}

void transfer(Direction direction, ByteVector& image) {
    insist(direction == Direction::Download ? pellwickDownload(L"E", image.data(), image.size())
                                            : pellwickUpload(L"E", image.data(), nullptr),
           "a transfer");
}

void wholeMemory(benchmark::State& state, Direction direction) {
    const CapturedOutput traceLines;
    const TemporaryFile disk{ByteVector(kMeterSectors * kSectorBytes)};
    SimulatedWindows windows;
    SimulatedDrive& meter = windows.attachMeter('E', Medium::inFile(disk.path()));
    meter.setMemory(randomBytes(kMemoryBytes, 1));
    const FreshLibrary library;
    pellwickGetMeterCount();
    pellwickSetProgressCallback([](std::int32_t /*percent*/) {});

    const auto inTurn = [&](const auto& run) {
        meter.counts = {};
        const double seconds = secondsOf(run);
        const int moved =
            direction == Direction::Download ? meter.counts.writes : meter.counts.reads;
        insist(moved == kUnits && meter.counts.reads + meter.counts.writes == moved &&
                   meter.counts.seeks == 1,
               "one seek, and one transfer for each unit");
        return seconds;
    };
    ByteVector image = randomBytes(kMemoryBytes, 2);
    const double ratio = timeRatio(
        state, [&] { return inTurn([&] { transfer(direction, image); }); },
        [&] { return inTurn([&] { transferBare(direction); }); });
    insist(meter.memory() == image, "the meter and the image to be equal");
    record(direction == Direction::Download ? "download of a whole memory"
                                            : "upload of a whole memory",
           "times the bare transfers, on a disk in a file", ratio, atMost(2));
}
BENCHMARK_CAPTURE(wholeMemory, download, Direction::Download)->Iterations(kRounds)->UseManualTime();
BENCHMARK_CAPTURE(wholeMemory, upload, Direction::Upload)->Iterations(kRounds)->UseManualTime();

}  // namespace
}  // namespace bench

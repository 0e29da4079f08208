// File system V3 with 256-byte units, on 8188 of its pages in a memory of 1056-byte pages.

#include "bench/Figures.h"
#include "bench/HeapMeter.h"
#include "bench/Timing.h"
#include "support/MemoryFileSystem.h"

namespace bench {
namespace {

using namespace support;

constexpr std::uint32_t kKiB = 1024;
constexpr std::uint32_t kSmallBytes = 100 * kKiB;
constexpr std::uint32_t kLargeBytes = 900 * kKiB;
constexpr std::uint32_t kPatchBytes = 16;
constexpr int kRounds = 20;

constexpr FileSystemSetup kSetup{
    .geometry = VHQ::kAT45DB642, .devicePages = 8188 / 4, .unitBytes = 256};

// An empty file on a fresh partition. Each operation opens and closes it.
class File {
public:
    File() {
        insist(!failed(system_.formatAndMount()) && !failed(system_.create(kPath)), "a new file");
    }

    void write(ConstBytes data, std::uint32_t position = 0) {
        insist(!failed(system_.write(kPath, position, data)), "a write");
    }

    void read(Bytes buffer) {
        VTR::CKDiskFile file;
        insist(!failed(system_.open(file, kPath, VTR::OpenMode::Read)) &&
                   !failed(system_.driver().read(system_.partition(), file, buffer).result),
               "a read");
    }

    // From an empty cache until nothing is left to be written.
    MemoryFlash::Counters transfersOf(const auto& work) {
        flush();
        system_.rig().disk().dropCachedSectors();
        system_.flash().resetCounters();
        work();
        flush();
        return system_.flash().counters();
    }

private:
    static constexpr const char* kPath = "AB:file";

    void flush() { insist(!failed(system_.rig().disk().flushSectors()), "a flush"); }

    MemoryFileSystem system_{kSetup};
};

// The simulated flash is taken off, and the caller's data is older than the meter. All else counts:
// the 128 page buffers, the disk, the partition, and the volume manager, which is built on first
// use and so has this benchmark come first.
void v3Heap(benchmark::State& state) {
    ByteVector data = randomBytes(kLargeBytes, 1);
    std::vector<std::pair<std::uint32_t, double>> peaks{{kSmallBytes, 0}, {kLargeBytes, 0}};
    for ([[maybe_unused]] auto once : state) {
        HeapMeter heap;
        for (auto& [size, peak] : peaks) {
            File file;
            heap.restartPeak();
            const Bytes content = Bytes(data).first(size);
            file.write(content);
            file.write(content.first(kPatchBytes), size / 2);
            file.read(content);
            peak = heap.peakBytes() - kSetup.geometry.memoryBytes();
        }
    }
    for (const auto& [size, peak] : peaks) {
        insist(peak >= VTR::CKPageBufferList::kCapacity * sizeof(VTR::CKPageBuffer),
               "the heap meter to see the page buffers");
        record("V3: heap of a mounted partition while a file is written, patched and read",
               "KiB for a file of " + std::to_string(size / kKiB) + " KiB", peak / kKiB,
               under(256));
    }
}
BENCHMARK(v3Heap)->Iterations(1);

void recordWrites(const char* work, const MemoryFlash::Counters& transfers, Target target) {
    record(work, "sector writes", transfers.writes, target);
    record(work, "copies to the spare page", transfers.bufferPrograms);
    record(work, "sector reads", transfers.reads());
}

void v3Transfers(benchmark::State& state) {
    ByteVector content = randomBytes(kSmallBytes, 1);
    const ByteVector patch = randomBytes(kPatchBytes, 2);
    ByteVector found(content.size());
    File file;
    for ([[maybe_unused]] auto once : state) {
        recordWrites("V3: write 100 KiB", file.transfersOf([&] { file.write(content); }),
                     atMost(480));
        recordWrites("V3: overwrite 16 bytes in the middle",
                     file.transfersOf([&] { file.write(patch, kSmallBytes / 2); }), atMost(24));
        record("V3: read it all, cold", "sector reads",
               file.transfersOf([&] { file.read(found); }).reads(), atMost(450));
    }
    std::ranges::copy(patch, content.begin() + kSmallBytes / 2);
    insist(found == content, "to read what was written");
}
BENCHMARK(v3Transfers)->Iterations(1);

void v3LargeWrite(benchmark::State& state) {
    const ByteVector data = randomBytes(kLargeBytes, 1);
    const auto secondsToWrite = [&](std::uint32_t size) {
        File file;
        return secondsOf([&] { file.write(ConstBytes(data).first(size)); });
    };
    const double ratio = timeRatio(
        state, [&] { return secondsToWrite(kLargeBytes); },
        [&] { return secondsToWrite(kSmallBytes); });
    record("V3: write 900 KiB", "times a 100 KiB write, for each byte",
           ratio * kSmallBytes / kLargeBytes, atMost(1.5));
}
BENCHMARK(v3LargeWrite)->Iterations(kRounds)->UseManualTime();

}  // namespace
}  // namespace bench

// The entry calls: their transfers are counted on a memory, and timed on an image file.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "Exports.h"
#include "bench/Figures.h"
#include "bench/Timing.h"
#include "host/FreshLibrary.h"
#include "support/FlatImage.h"
#include "support/MemoryFlash.h"

namespace bench {
namespace {

using namespace support;
using Transfers = std::vector<MemoryFlash::Transfer>;

constexpr const wchar_t* kEntry = L"A:0/Settings.arch";
constexpr std::uint32_t kEntryBytes = 100 * 1024;
constexpr int kRounds = 1000;
constexpr const char* kAgainstBare = "times the bare transfers, on an image file";

// A mounted memory whose entry is created and empty. It notes every transfer.
class WatchedMemory {
public:
    WatchedMemory() {
        mount(flat::formattedImage());
        insist(pellwickCreateEntry(kEntry) == PELLWICK_OK, "the entry to be created");
    }

    const ByteVector& memory() const { return flash_->memory(); }
    void remount() { mount(memory()); }

    Transfers transfersOf(const auto& work) {
        transfers_.clear();
        work();
        return transfers_;
    }

private:
    void mount(const ByteVector& memory) {
        auto flash = std::make_unique<MemoryFlash>(VHQ::kAT45DB642);
        flash->memory() = memory;
        flash->failWhen([this](const MemoryFlash::Transfer& transfer) {
            transfers_.push_back(transfer);
            return false;
        });
        flash_ = flash.get();
        insist(flash->open() && VKX::installDevice(std::move(flash), true), "a mount");
    }

    FreshLibrary library_;
    MemoryFlash* flash_ = nullptr;
    Transfers transfers_;
};

// An image file, reached by the library or with nothing but the system's seek, read and write.
class ImageFile {
public:
    explicit ImageFile(const ByteVector& memory)
        : file_(memory), descriptor_(open(file_.path().c_str(), O_RDWR)) {}
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile() { close(descriptor_); }

    void mount() const {
        insist(pellwickOpenFile(file_.widePath().c_str(), PELLWICK_MODE_FLAT) == 1, "a mount");
    }

    // What is written is taken from the same place of `memory`.
    void replay(const Transfers& transfers, const ByteVector& memory) const {
        std::array<std::uint8_t, flat::kPageBytes> buffer;
        for (const MemoryFlash::Transfer& transfer : transfers) {
            const off_t at = transfer.page * flat::kPageBytes + transfer.offset;
            insist(lseek(descriptor_, at, SEEK_SET) == at, "a bare seek");
            const ssize_t moved = transfer.programs()
                                      ? write(descriptor_, &memory[at], transfer.length)
                                      : read(descriptor_, buffer.data(), transfer.length);
            insist(std::cmp_equal(moved, transfer.length), "a bare transfer");
        }
    }

    ByteVector memory() const { return file_.read(); }

private:
    TemporaryFile file_;
    int descriptor_;
};

void writeEntry(const ByteVector& content) {
    insist(pellwickWriteEntry(kEntry, content.data(), content.size()) == PELLWICK_OK, "a write");
}

void readEntry(ByteVector& content) {
    insist(pellwickReadEntry(kEntry, content.data(), 0, content.size()) == PELLWICK_OK, "a read");
}

int countReadBacks(const Transfers& transfers) {
    int readBacks = 0;
    for (std::size_t next = 1; next < transfers.size(); ++next) {
        const MemoryFlash::Transfer& first = transfers[next - 1];
        const MemoryFlash::Transfer& second = transfers[next];
        readBacks += first.programs() && !second.programs() && first.page == second.page &&
                     first.length == second.length;
    }
    return readBacks;
}

void flatMount(benchmark::State& state) {
    WatchedMemory watched;
    for ([[maybe_unused]] auto once : state) {
        const Transfers transfers = watched.transfersOf([&] { watched.remount(); });
        record("FLAT mount", "page reads", transfers.size(), atMost(260));
    }
}
BENCHMARK(flatMount)->Iterations(1);

void flatWriteEntry(benchmark::State& state) {
    const char* const work = "writeEntry of 100 KiB into an empty entry alone in its ring";
    const ByteVector content = randomBytes(kEntryBytes, 1);
    WatchedMemory watched;
    const ByteVector before = watched.memory();
    const Transfers transfers = watched.transfersOf([&] { writeEntry(content); });
    const ByteVector after = watched.memory();

    const int writes = std::ranges::count_if(transfers, &MemoryFlash::Transfer::programs);
    const int readBacks = countReadBacks(transfers);
    record(work, "page writes", writes, exactly(101));
    record(work, "of them read back", readBacks, exactly(101));
    record(work, "other reads", std::ssize(transfers) - writes - readBacks, atMost(12));

    // Taking back the last page written, the directory, has every round repeat the same transfers.
    const Transfers commit{
        *std::find_if(transfers.rbegin(), transfers.rend(), [](auto t) { return t.programs(); })};
    const ImageFile image(before);
    const auto inTurn = [&](const auto& run) {
        image.replay(commit, before);
        image.mount();
        return secondsOf(run);
    };
    const double ratio = timeRatio(
        state, [&] { return inTurn([&] { writeEntry(content); }); },
        [&] { return inTurn([&] { image.replay(transfers, after); }); });
    insist(image.memory() == after, "the image file to equal the memory");
    record(work, kAgainstBare, ratio, atMost(2));
}
BENCHMARK(flatWriteEntry)->Iterations(kRounds)->UseManualTime();

void flatReadEntry(benchmark::State& state) {
    const char* const work = "readEntry of 100 KiB, cold";
    const ByteVector content = randomBytes(kEntryBytes, 1);
    ByteVector found(content.size());
    WatchedMemory watched;
    writeEntry(content);
    watched.remount();
    const Transfers transfers = watched.transfersOf([&] { readEntry(found); });
    const ByteVector memory = watched.memory();

    const int pages =
        std::ranges::count(transfers, flat::kPageBytes, &MemoryFlash::Transfer::length);
    record(work, "quarter reads", std::ssize(transfers) - pages, exactly(400));
    record(work, "page reads", pages, atMost(8));

    const ImageFile image(memory);
    const auto inTurn = [&](const auto& run) {
        std::ranges::fill(found, 0);
        image.mount();
        return secondsOf(run);
    };
    const double ratio = timeRatio(
        state, [&] { return inTurn([&] { readEntry(found); }); },
        [&] { return inTurn([&] { image.replay(transfers, memory); }); });
    insist(found == content, "to read what was written");
    record(work, kAgainstBare, ratio, atMost(2));
}
BENCHMARK(flatReadEntry)->Iterations(kRounds)->UseManualTime();

}  // namespace
}  // namespace bench

/*
 * Exercises the exported entry calls against fixed answer codes, transfer counts and a plain
 * model, on a flash in memory or, in the random run, on an image file. `install` gives the library
 * a new device with a copy of some memory, so installing the current memory again stands for a
 * restart. The power cut test does this after every possible number of programmed pages. The
 * random run plays the same steps on the library and on `Model` and compares the two. Both
 * fixtures hold a `FreshLibrary`, which resets the library's global state around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "Exports.h"
#include "FreshLibrary.h"
#include "support/FlatImage.h"
#include "support/MemoryFlash.h"

namespace {

namespace flat = support::flat;
using support::ByteVector;
using support::MemoryFlash;
using support::randomBytes;

// One flash page holds this much of an entry's content, so 1025 bytes take two pages.
constexpr std::uint32_t kKiB = 1024;
constexpr const wchar_t* kSettings = L"A:0/Settings.arch";

int write(const wchar_t* name, const ByteVector& data) {
    return pellwickWriteEntry(name, data.data(), data.size());
}

// An entry that is missing has size 0 and answers 3 to the read, so the expectation reports it
// instead of letting it pass for an empty one.
ByteVector contentOf(const wchar_t* name) {
    ByteVector content(pellwickGetSize(name));
    EXPECT_EQ(pellwickReadEntry(name, content.data(), 0, content.size()), 0);
    return content;
}

class EntryCalls : public testing::Test {
protected:
    // What read, isExist, getSize, create, write and remove answer, called in this order.
    using Answers = std::array<std::uint32_t, 6>;

    // The calls sit in a braced list, which C++ evaluates from left to right, and the order
    // matters because they change the entry. Creating comes before writing, and removing comes
    // last, so after a successful round the entry is gone.
    static Answers answersFor(const wchar_t* name) {
        std::uint8_t byte = 0;
        // The answers are a mix of signed codes, a flag and a size. The cast lets them share one
        // unsigned array without a narrowing error.
        const auto code = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
        return {code(pellwickReadEntry(name, &byte, 0, 1)),
                pellwickIsExist(name),
                pellwickGetSize(name),
                code(pellwickCreateEntry(name)),
                code(pellwickWriteEntry(name, &byte, 1)),
                code(pellwickRemoveEntry(name))};
    }

    // Opens a new device that holds a copy of this memory.
    void install(const ByteVector& memory) {
        auto device = std::make_unique<MemoryFlash>(VHQ::kAT45DB642);
        // Copied before the new device is installed, because callers pass `flash->memory()`, which
        // belongs to the device being replaced.
        device->memory() = memory;
        // The library takes over ownership below, so this pointer serves only until the next
        // `install`.
        flash = device.get();
        ASSERT_TRUE(flash->open());
        ASSERT_TRUE(VKX::installDevice(std::move(device), true));
    }

    const support::FreshLibrary library;
    MemoryFlash* flash = nullptr;
};

TEST_F(EntryCalls, AnswerForTheDeviceThenTheNameThenTheEntry) {
    EXPECT_EQ(answersFor(L""), (Answers{16, false, 16, 16, 16, 16}));
    // A blank memory is accepted as a device, but it has no entries to offer: even the empty name
    // gets 3 here, where a formatted memory answers 2.
    install(ByteVector(flat::kPages * flat::kPageBytes, 0xFF));
    EXPECT_EQ(answersFor(L""), (Answers{3, false, 0, 3, 3, 3}));

    install(flat::formattedImage());
    flash->resetCounters();
    for (const wchar_t* name :
         {L"", L"A:0/DescObj/", L"A:", L"A:0/Calibration/Coefs.arch2", L"A:0/.bagel\u0416"}) {
        // For a refused name the third answer, the size, is the code 2 itself, whereas for an
        // unknown entry it is 0.
        EXPECT_EQ(answersFor(name), (Answers{2, false, 2, 2, 2, 2}));
    }
    for (const wchar_t* name : {L"A:0/settings.arch", L"Settings.arch", L"A"}) {
        EXPECT_EQ(answersFor(name), (Answers{3, false, 0, 3, 3, 3}));
    }
    // The counters were reset after the mount, so this covers all the refused calls above,
    // creating, writing and removing included.
    EXPECT_EQ(flash->counters().writes, 0U);

    EXPECT_EQ(answersFor(kSettings), (Answers{3, false, 0, 0, 0, 0}));
    EXPECT_EQ(write(L"????Settings.arch", randomBytes(100, 1)), 0);
    EXPECT_EQ(answersFor(kSettings), (Answers{0, true, 100, 4, 0, 0}));
    EXPECT_EQ(pellwickWriteEntry(kSettings, nullptr, 1), 2);
}

TEST_F(EntryCalls, DirectoryThatCannotBeReadGivesItsCode) {
    install(flat::formattedImage());
    ASSERT_EQ(write(kSettings, randomBytes(100, 1)), 0);

    // This is a view into the flash's own memory, so the changes below reach the device at once.
    // 0x702 is the directory page in force after the write above.
    const Bytes directory = flash->page(0x702);
    directory[1053] ^= 1;
    EXPECT_EQ(answersFor(kSettings), (Answers{9, false, 0, 9, 9, 9}));
    // With a checksum that fits again, the changed byte is no longer a damaged page (9) but a
    // directory whose content is refused (10).
    flat::seal(directory);
    EXPECT_EQ(answersFor(kSettings), (Answers{10, false, 0, 10, 10, 10}));
    directory[1053] ^= 1;
    flat::seal(directory);

    flash->failWhen([](const auto& transfer) { return transfer.page == 0x702; });
    EXPECT_EQ(answersFor(kSettings), (Answers{14, false, 0, 14, 14, 14}));
    flash->stopFailing();

    // Creating and removing need the current directory only.
    flash->page(1)[0] ^= 1;
    // Page 1 no longer matches its checksum. Creating still finds the entry and answers 4, and
    // removing succeeds, while reading and writing answer 9.
    EXPECT_EQ(answersFor(kSettings), (Answers{9, false, 0, 4, 9, 0}));
}

TEST_F(EntryCalls, ReadOutsideTheEntryLeavesTheBufferAlone) {
    install(flat::formattedImage());
    ASSERT_EQ(write(kSettings, randomBytes(100, 1)), 0);
    // The entry has 100 bytes. Reading nothing at its very end is fine, but one byte further on
    // answers 17. The length 0xFFFFFFFF at offset 1 would add up to 0 in 32 bits, so it shows that
    // the sum does not wrap. An offset with its top bit set answers 2.
    const struct {
        std::uint32_t offset, length;
        int code;
    } cases[] = {{100, 0, 0}, {101, 0, 17},       {0, 101, 6},
                 {99, 2, 6},  {1, 0xFFFFFFFF, 6}, {0x80000000, 1, 2}};
    ByteVector buffer(101);
    for (const auto& c : cases) {
        EXPECT_EQ(pellwickReadEntry(kSettings, buffer.data(), c.offset, c.length), c.code);
    }
    EXPECT_EQ(buffer, ByteVector(101));
}

TEST_F(EntryCalls, CostLittleMoreThanTheirContent) {
    install(flat::formattedImage());
    ASSERT_EQ(pellwickCreateEntry(kSettings), 0);
    // A new device starts with fresh counters, so the next line measures the mount alone: about
    // one pass over a ring of 256 pages.
    install(flash->memory());
    EXPECT_LE(flash->counters().reads(), 260U);

    ByteVector content = randomBytes(100 * kKiB, 1);
    flash->resetCounters();
    ASSERT_EQ(write(kSettings, content), 0);
    // 100 pages of content and one of directory.
    EXPECT_EQ(flash->counters().writes, 101U);
    EXPECT_LE(flash->counters().reads(), 101U + 12);

    flash->resetCounters();
    ASSERT_EQ(pellwickReadEntry(kSettings, content.data(), 0, content.size()), 0);
    // Four part reads for each of the 100 pages of content.
    EXPECT_EQ(flash->counters().partReads, 400U);
    EXPECT_LE(flash->counters().wholeReads, 8U);
}

class PowerCut : public EntryCalls, public testing::WithParamInterface<MemoryFlash::Cut> {};

TEST_P(PowerCut, LeavesTheEntryWhollyOldOrNewAndItsNeighboursIntact) {
    const wchar_t* const target = L"A:0/Consts/consts.arch";
    const ByteVector old = randomBytes(3000, 1);
    const ByteVector replacement = randomBytes(5000, 2);
    const std::pair<const wchar_t*, ByteVector> neighbours[] = {
        {L"A:0/DescObj/.metadata", randomBytes(1500, 3)},
        {L"A:0/Calibration/Coefs.arch", randomBytes(2048, 4)}};

    // The write under test wraps around the entries' ring, and its commit around the directory's.
    ByteVector before = flat::formattedImage();
    auto entries = flat::meterEntries();
    // Sets the low byte of each first page to 0xEC or more, so that an entry starts at most 20
    // pages before the end of its ring.
    for (flat::Entry& entry : entries) entry.firstPage |= 0xEC;
    flat::putPage(before, 0x7F9, flat::directoryPage(entries, 1000));
    flat::putPage(before, 0x700, flat::directoryPage(entries, 1));
    install(before);
    ASSERT_EQ(write(target, old), 0);
    for (const auto& [name, content] : neighbours) ASSERT_EQ(write(name, content), 0);
    before = flash->memory();

    // A write lays out all the content of its ring anew: two pages for the neighbour of 1500
    // bytes, five for the replacement, two for the neighbour of 2048 bytes. The directory page
    // comes last and makes the new layout count.
    constexpr std::size_t kPagesWritten = 2 + 5 + 2 + 1;
    for (std::size_t programs = 0; programs <= kPagesWritten; ++programs) {
        SCOPED_TRACE(programs);
        install(before);
        flash->cutPowerAfter(programs, GetParam());
        // When the cut comes after the tenth page it is too late to matter. With nine pages
        // written, the tenth is dropped or torn, and the old content must still be found.
        const bool completes = programs == kPagesWritten;
        EXPECT_EQ(write(target, replacement), completes ? 0 : 14);

        install(flash->memory());
        EXPECT_TRUE(contentOf(target) == (completes ? replacement : old));
        // The remains of the interrupted write must not hinder the next one.
        EXPECT_EQ(write(target, replacement), 0);
        EXPECT_TRUE(contentOf(target) == replacement);
        for (const auto& [name, content] : neighbours) EXPECT_TRUE(contentOf(name) == content);
    }
}

INSTANTIATE_TEST_SUITE_P(AtEveryPage, PowerCut,
                         testing::Values(MemoryFlash::Cut::Dropped, MemoryFlash::Cut::Torn));

// The entry calls, told without pages except for the room in a ring.
class Model {
public:
    struct Entry {
        std::wstring name;
        int ring;
        bool exists = false;
        ByteVector content = {};
        std::size_t pagesAtLastWrite = 0;
    };

    Model() {
        for (const flat::Entry& entry : flat::meterEntries()) {
            const std::wstring name(entry.name.begin(), entry.name.end());
            // The upper byte of the first page is the ring, so page 0x500 belongs to ring 5.
            entries.push_back({L"A:0/" + name, entry.firstPage / 256});
        }
    }

    static int create(Entry& entry) { return std::exchange(entry.exists, true) ? 4 : 0; }

    // `pagesAtLastWrite` stays as it is, because removing an entry does not free its pages for the
    // ring; `hasRoom` still counts them.
    static int remove(Entry& entry) {
        entry.content.clear();
        return std::exchange(entry.exists, false) ? 0 : 3;
    }

    int write(Entry& target, const ByteVector& data) {
        // Set before the check for room: a write that answers 15 still leaves the entry existing,
        // with its earlier content.
        target.exists = true;
        // A write never shortens an entry. 100 bytes written over 3000 replace the first 100 and
        // leave the size at 3000.
        const std::size_t size = std::max(target.content.size(), data.size());
        if (!hasRoom(target, size)) return 15;
        target.content.resize(size);
        std::ranges::copy(data, target.content.begin());
        // The write has moved the whole ring, so the page counts of the neighbours are brought up
        // to date too.
        for (Entry& entry : entries) {
            if (entry.ring == target.ring) entry.pagesAtLastWrite = pages(entry.content.size());
        }
        return 0;
    }

    std::vector<Entry> entries;

private:
    static std::size_t pages(std::size_t bytes) { return (bytes + kKiB - 1) / kKiB; }

    // What the last write laid out stays in the way from the first entry that still has content.
    bool hasRoom(const Entry& target, std::size_t size) const {
        std::size_t inTheWay = 0;
        std::size_t needed = 0;
        for (const Entry& entry : entries) {
            if (entry.ring != target.ring) continue;
            // Take entries of 10, 20 and 30 pages in one ring. With the second removed, all 60
            // pages are in the way; with the first removed, only 50, since the count starts at the
            // first entry with content.
            if (inTheWay > 0 || !entry.content.empty()) inTheWay += entry.pagesAtLastWrite;
            needed += pages(&entry == &target ? size : entry.content.size());
        }
        // The old layout must survive until the new one is complete, so both have to fit in the
        // 256 pages together.
        return inTheWay + needed <= 256;
    }
};

class RandomRun : public testing::TestWithParam<std::uint32_t> {
protected:
    // The limit must not be 0; callers that count up to a size therefore add 1.
    std::uint32_t below(std::size_t limit) { return random() % limit; }

    std::size_t randomLength() {
        const std::size_t limits[] = {2, 300, 3 * kKiB, 3 * kKiB, 20 * kKiB, 160 * kKiB};
        const std::size_t length = below(limits[below(std::size(limits))]);
        // One length in four is rounded down to whole pages, 5000 to 4096 for example, to hit the
        // page borders that random lengths rarely meet.
        return below(4) == 0 ? length / kKiB * kKiB : length;
    }

    void reopen() {
        ASSERT_TRUE(pellwickClose());
        ASSERT_EQ(pellwickOpenFile(image.widePath().c_str(), 'A'), 1);
    }

    void writeBoth(Model::Entry& entry) {
        const ByteVector data = randomBytes(randomLength(), random());
        const int code = model.write(entry, data);
        ASSERT_EQ(write(entry.name.c_str(), data), code);
        ++writesAnswering[code];
    }

    // The range must lie within the model's content, as `subspan` does not check it. For an entry
    // that does not exist the content is empty, so only offset 0 and length 0 are possible.
    static void compare(const Model::Entry& entry, std::size_t offset, std::size_t length) {
        const wchar_t* const name = entry.name.c_str();
        ByteVector found(length);
        ASSERT_EQ(pellwickIsExist(name), entry.exists);
        ASSERT_EQ(pellwickGetSize(name), entry.content.size());
        ASSERT_EQ(pellwickReadEntry(name, found.data(), offset, length), entry.exists ? 0 : 3);
        ASSERT_TRUE(std::ranges::equal(found, ConstBytes(entry.content).subspan(offset, length)));
    }

    void step() {
        Model::Entry& entry = model.entries[below(model.entries.size())];
        const std::uint32_t choice = below(100);
        if (choice < 40) {
            writeBoth(entry);
        } else if (choice < 60) {
            // `ASSERT_EQ` evaluates each argument once, so the model changes exactly once along
            // with the library.
            ASSERT_EQ(pellwickRemoveEntry(entry.name.c_str()), Model::remove(entry));
        } else if (choice < 68) {
            ASSERT_EQ(pellwickCreateEntry(entry.name.c_str()), Model::create(entry));
        } else if (choice < 96) {
            const std::size_t offset = below(entry.content.size() + 1);
            compare(entry, offset, below(entry.content.size() - offset + 1));
        } else {
            reopen();
            for (const Model::Entry& each : model.entries) compare(each, 0, each.content.size());
        }
    }

    // Declared before the library, so that on destruction the library is reset first and the image
    // file goes after it.
    const support::TemporaryFile image{flat::formattedImage()};
    const support::FreshLibrary library;
    std::mt19937 random{GetParam()};
    Model model;
    std::map<int, int> writesAnswering;
};

TEST_P(RandomRun, AgreesWithAPlainModel) {
    reopen();
    for (int steps = 0; steps < 2000; ++steps) {
        // A failed assertion in a helper ends only that helper. This check stops the run at the
        // first disagreement and tells the seed and step needed to repeat it.
        ASSERT_NO_FATAL_FAILURE(step()) << "seed " << GetParam() << ", step " << steps;
    }
    EXPECT_GT(writesAnswering[0], 256) << "the directory ring must have wrapped";
    EXPECT_GT(writesAnswering[15], 0);

    ByteVector page(flat::kPageBytes);
    for (const int lastOfRing : {0x4FF, 0x5FF, 0x6FF}) {
        // Code 0 means that the checksum fits, so the last page of the ring has been written.
        EXPECT_EQ(pellwickReadRawPage(0, lastOfRing, page.data()), 0) << "a ring never wrapped";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeded, RandomRun, testing::Values(1, 2, 3));

}  // namespace

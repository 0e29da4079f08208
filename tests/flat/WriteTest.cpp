#include "FlatFixture.h"
#include "FlatHeader.h"

namespace {

using RelocatingWrite = MountedFixture;
using VTR::CKDataChunk;

ByteVector overlaid(ByteVector content, std::size_t position, const ByteVector& data) {
    content.resize(std::max(content.size(), position + data.size()), 0xFF);
    std::ranges::copy(data, content.begin() + position);
    return content;
}

TEST_F(RelocatingWrite, RingIsCopiedInTableOrderBehindItsContentAndThenCommitted) {
    const ByteVector a = randomBytes(10, 1);
    const ByteVector c = randomBytes(1024, 2);
    const ByteVector added = randomBytes(1030, 3);
    put(0x4FC, flat::dataPage(a, 1));
    put(0x4FD, flat::dataPage(c, 1));
    mountWith({{"a", 0x4FC, true, 10},
               {"other", 0x510, true, 5},
               {"b", 0x4FD},
               {"empty", 0x4FD},
               {"c", 0x4FD, true, 1024}},
              20);

    std::vector<int> written;
    flash.failWhen([&](const MemoryFlash::Transfer& transfer) {
        if (transfer.programs()) written.push_back(transfer.page);
        return false;
    });
    ASSERT_EQ(flatWrite("b", 0, added), Result::Ok);

    EXPECT_EQ(written, (std::vector{0x4FE, 0x4FF, 0x400, 0x401, 0x701}));
    EXPECT_EQ(page(0x4FE), flat::dataPage(a, 21));
    EXPECT_EQ(page(0x4FF), flat::dataPage(ConstBytes(added).first(1024), 22));
    EXPECT_EQ(page(0x400), flat::dataPage(ConstBytes(added).last(6), 23));
    EXPECT_EQ(page(0x401), flat::dataPage(c, 24));
    EXPECT_EQ(page(0x701), flat::directoryPage({{"a", 0x4FE, true, 10},
                                                {"other", 0x510, true, 5},
                                                {"b", 0x4FF, false, 1030},
                                                {"empty", 0x401},
                                                {"c", 0x401, true, 1024}},
                                               25));
}

TEST_F(RelocatingWrite, MergesAtAnyPositionAndReadsOnlyThePagesItKeepsSomethingOf) {
    const struct {
        std::uint32_t position, length;
        std::size_t oldPagesRead;
    } cases[] = {{0, 2048, 1}, {0, 10, 3},   {1, 2047, 2},  {1000, 3100, 1},
                 {0, 0, 3},    {2999, 2, 3}, {5000, 100, 3}};
    const ByteVector old = randomBytes(3000, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " at " << c.position);
        mountWith(flat::meterEntries());
        ASSERT_EQ(flatWrite(kSettings, 0, old), Result::Ok);
        const ByteVector data = randomBytes(c.length, 2);
        const ByteVector expected = overlaid(old, c.position, data);

        flash.resetCounters();
        ASSERT_EQ(flatWrite(kSettings, c.position, data), Result::Ok);
        const MemoryFlash::Counters cost = flash.counters();
        EXPECT_EQ(cost.writes, (expected.size() + 1023) / 1024 + 1);
        // The two directories, the old pages and a read-back of every page written.
        EXPECT_EQ(cost.reads(), 2 + c.oldPagesRead + cost.writes);
        EXPECT_EQ(contentOf(kSettings), expected);
    }
}

TEST_F(RelocatingWrite, ChunksInAnyOrderLandInOneCopyAndAreConsumed) {
    const ByteVector data = randomBytes(100, 1);
    CKDataChunk list[] = {{data.data(), 2000, 100},
                          {data.data(), 9000, 0},
                          {data.data(), 1100, 100},
                          {data.data(), 100, 100},
                          {},
                          {data.data(), 0, 100}};
    EXPECT_EQ(flatLowestChunk(list), &list[3]);
    ASSERT_EQ(flatWriteChunks(kSettings, list), Result::Ok);
    EXPECT_EQ(contentOf(kSettings),
              overlaid(overlaid(overlaid({}, 2000, data), 1100, data), 100, data));
    EXPECT_EQ(flatLowestChunk(list), nullptr);
    EXPECT_EQ(flash.counters().writes, 4U);
}

TEST_F(RelocatingWrite, OneEntryCanBeRelocatedByItself) {
    const ByteVector old = randomBytes(1000, 1);
    const ByteVector data = randomBytes(100, 2);
    put(0x300, flat::dataPage(old, 1));
    FlatDirEntry entry;
    flatInitEntry(entry, "a", FlatPageAddress(0x300), 1000);
    FlatPageAddress next(0x3FF);
    ASSERT_EQ(flatRelocateEntryBuffer(entry, 1000, data, next), Result::Ok);

    ByteVector found(entry.size());
    EXPECT_EQ(flatRead(entry.firstPage(), 0, found), Result::Ok);
    EXPECT_EQ(found, overlaid(old, 1000, data));
    EXPECT_EQ(next.stored(), 0x301);
}

TEST_F(RelocatingWrite, CopiesThatWouldReachOldContentAreRefusedBeforeAnyWrite) {
    const struct {
        const char* ring;
        std::vector<flat::Entry> entries;
        std::uint32_t roomForTarget;
    } cases[] = {
        {"empty", {{"target", 0x410}}, 256},
        {"the old copy stays", {{"target", 0x4F0, true, 100 * kKiB}}, 156},
        {"a neighbour counts twice", {{"target", 0x400}, {"b", 0x400, true, 99 * kKiB + 1}}, 56},
        {"a gap is no room",
         {{"a", 0x400, true, 1}, {"target", 0x4C8}, {"c", 0x4C7, true, 1}},
         54}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ring);
        put(0x4C7, flat::dataPage({}, 1));
        for (int index = 0; index < 100; ++index) put(0x400 + index, flat::dataPage({}, 1));
        mountWith(c.entries);
        const ByteVector tooLong = randomBytes(c.roomForTarget * kKiB + 1, 1);
        const ConstBytes fitting = ConstBytes(tooLong).first(tooLong.size() - 1);
        EXPECT_EQ(flatWrite("target", 0, tooLong), Result::NoSpace);
        EXPECT_EQ(flash.counters().writes, 0U);
        EXPECT_EQ(flatWrite("target", 0, fitting), Result::Ok);
        EXPECT_TRUE(contentOf("target") == copyOf(fitting));
    }
}

// A write copies the target's ring alone. Only an unsound entry with pages there stops it, whatever
// ring its first page lies in and whichever directory lists it, and any other goes into the new
// directory as it stood.
TEST_F(RelocatingWrite, UnsoundEntryStopsOnlyAWriteIntoTheRingThatItReaches) {
    const struct {
        flat::Entry unsound;
        std::uint16_t target;
        Result written;
    } cases[] = {{{"none", 0xFFFF, true, 1}, 0x500, Result::Ok},
                 {{"beyond the device", 8192, true, 1}, 0x500, Result::Ok},
                 {{"in the directory ring", 0x710, true, 1}, 0x500, Result::Ok},
                 {{"behind the file system", 0x800, false, 1}, 0x500, Result::Ok},
                 {{"in the last ring", 0x1F05, true, 0}, 0x500, Result::Ok},
                 {{"larger than its ring", 0x400, true, 256 * kKiB + 1}, 0x500, Result::Ok},
                 {{"larger than its ring", 0x400, true, 256 * kKiB + 1}, 0x4F0, Result::Damaged},
                 {{"past the linear area", 767, true, kKiB + 1}, 0x400, Result::Ok},
                 {{"past the linear area", 767, true, kKiB + 1}, 0x3F0, Result::Damaged},
                 {{"across three rings", 700, true, 600 * kKiB}, 0x600, Result::Ok},
                 {{"across three rings", 700, true, 600 * kKiB}, 0x5F0, Result::Damaged},
                 {{"across three rings", 700, true, 600 * kKiB}, 0x3F0, Result::Damaged},
                 {{"up to a ring", 700, true, 324 * kKiB}, 0x400, Result::Ok},
                 {{"up to a ring", 700, true, 324 * kKiB}, 0x3F0, Result::Damaged}};
    const ByteVector data = randomBytes(10, 1);
    for (const auto& c : cases) {
        for (const bool onPageOne : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.unsound.name << ", target at " << c.target
                                            << (onPageOne ? ", listed on page 1" : ""));
            std::vector<flat::Entry> current = {{"target", c.target, true}};
            std::vector<flat::Entry> fixed;
            (onPageOne ? fixed : current).push_back(c.unsound);
            put(1, flat::directoryPage(fixed, 1));
            mountWith(current);
            EXPECT_EQ(flatWrite("target", 0, data), c.written);
            if (c.written != Result::Ok) {
                EXPECT_EQ(flash.counters().writes, 0U);
                continue;
            }
            current.front().size = 10;
            EXPECT_EQ(page(0x701), flat::directoryPage(current, 3));
            EXPECT_EQ(contentOf("target"), data);
        }
    }
}

// Nothing rewrites page 1 or the header's second copy, so the pages that they hold in a ring are
// never room for the copies, whichever entry the lookups find first.
TEST_F(RelocatingWrite, PagesThatPageOneListsOrTheHeaderCopyHoldsAreNoRoom) {
    const struct {
        const char* holder;
        std::uint16_t copy;
        std::vector<flat::Entry> fixed;
        std::uint16_t target;
        std::uint32_t roomForTarget;
    } cases[] = {
        {"a header copy ahead", 0x405, {}, 0x400, 5},
        {"a header copy where the copies start", 0x500, {}, 0x500, 0},
        {"a header copy in another ring", 0x510, {}, 0x400, 256},
        {"an entry ahead", 2, {{"fixed", 0x410, true, 3 * kKiB}}, 0x400, 16},
        {"an entry not created that wraps", 2, {{"fixed", 0x4FF, false, 2 * kKiB}}, 0x400, 0},
        {"an entry of the target's name", 2, {{"target", 0x420, true, kKiB}}, 0x400, 32},
        {"an entry of another ring", 2, {{"fixed", 0x510, true, 3 * kKiB}}, 0x400, 256},
        {"an empty entry", 2, {{"fixed", 0x410, true}}, 0x400, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        const ByteVector header = flat::headerPage("Meter", c.copy);
        put(0, header);
        put(c.copy, header);
        put(1, flat::directoryPage(c.fixed, 1));
        std::vector<std::pair<std::uint16_t, ByteVector>> held;
        for (const flat::Entry& entry : c.fixed) {
            const FlatPageAddress first(entry.firstPage);
            for (std::uint32_t index = 0; index * kKiB < entry.size; ++index) {
                held.emplace_back(first.advancedBy(index).stored(),
                                  flat::dataPage(randomBytes(kKiB, index), 1));
                put(held.back().first, held.back().second);
            }
        }
        mountWith({{"target", c.target, true}});

        const ByteVector tooLong = randomBytes(c.roomForTarget * kKiB + 1, 1);
        const ConstBytes fitting = ConstBytes(tooLong).first(tooLong.size() - 1);
        EXPECT_EQ(flatWrite("target", 0, tooLong), Result::NoSpace);
        EXPECT_EQ(flash.counters().writes, 0U);
        EXPECT_EQ(flatWrite("target", 0, fitting), Result::Ok);
        for (const auto& [number, content] : held) EXPECT_EQ(page(number), content) << number;
        EXPECT_EQ(page(c.copy), header);
        EXPECT_TRUE(flatHeaderValid());

        FlatDirectoryPage directory;
        ASSERT_EQ(flatLoadCurrentDirectory(directory), Result::Ok);
        const FlatDirEntry written = *flatFindEntry(directory, "target");
        ByteVector found(written.size());
        EXPECT_EQ(flatRead(written.firstPage(), 0, found), Result::Ok);
        EXPECT_TRUE(found == copyOf(fitting));
    }
}

TEST_F(RelocatingWrite, GapThatARemovalLeftIsRoomAgainAfterAnEmptyWrite) {
    const ByteVector content = randomBytes(200 * kKiB, 1);
    ASSERT_EQ(flatWrite(kFirst, 0, randomBytes(1, 2)), Result::Ok);
    ASSERT_EQ(flatCreate(kLast), Result::Ok);
    ASSERT_EQ(flatWrite(kLast, 0, content), Result::Ok);
    ASSERT_EQ(flatRemove(kLast), Result::Ok);
    EXPECT_EQ(flatWrite(kLast, 0, content), Result::NoSpace);
    EXPECT_EQ(flatWrite(kLast, 0, {}), Result::Ok);
    EXPECT_EQ(flatWrite(kLast, 0, content), Result::Ok);
}

TEST_F(RelocatingWrite, FullRingIsRefusedAndKeepsItsContent) {
    const ByteVector content = randomBytes(256 * kKiB, 1);
    ASSERT_EQ(flatWrite(kMiddle, 0, content), Result::Ok);
    EXPECT_EQ(flatWrite(kMiddle, 0, {}), Result::NoSpace);
    EXPECT_EQ(flatWrite(kLast, 0, randomBytes(1, 2)), Result::NoSpace);
    EXPECT_TRUE(contentOf(kMiddle) == content);
}

TEST_F(RelocatingWrite, PositionsThatWouldWrapASizeDoNotFit) {
    for (const std::uint32_t position : {0xFFFFFFU, 0x1000000U, 0xFFFFFFFFU}) {
        EXPECT_EQ(flatWrite(kSettings, position, randomBytes(2, 1)), Result::NoSpace);
    }
    EXPECT_EQ(flash.counters().writes, 0U);
}

TEST_F(RelocatingWrite, CachedPagesThatAreWrittenAgainAreReadAgain) {
    for (const std::uint32_t seed : {1, 2}) {
        const ByteVector content = randomBytes(100, seed);
        ASSERT_EQ(flatCreate(kSettings), seed == 1 ? Result::Ok : Result::AlreadyExists);
        ASSERT_EQ(flatTruncate(kSettings, 0), Result::Ok);
        ASSERT_EQ(flatWrite(kSettings, 0, content), Result::Ok);
        ASSERT_EQ(firstPageOf(kSettings), 0x500);
        EXPECT_EQ(contentOf(kSettings), content);
    }
}

TEST_F(RelocatingWrite, PageThatUsesUpItsAttemptsLeavesTheOldDirectoryCurrent) {
    const ByteVector old = randomBytes(100, 1);
    const ByteVector data = randomBytes(50, 2);
    ASSERT_EQ(flatWrite(kFirst, 0, old), Result::Ok);

    corrupt(0x400);
    EXPECT_EQ(flatWrite(kLast, 0, data), Result::CheckFailed);
    corrupt(0x400);
    for (const int number : {0x402, 0x702}) {
        failWrites(number);
        EXPECT_EQ(flatWrite(kLast, 0, data), Result::MediumError);
    }
    EXPECT_EQ(flatCurrentDirectory.stored(), 0x701);
    EXPECT_EQ(page(0x702), ByteVector(1056, 0xFF));
    EXPECT_EQ(contentOf(kLast), ByteVector());

    flash.stopFailing();
    EXPECT_EQ(flatWrite(kLast, 0, data), Result::Ok);
    remount();
    EXPECT_EQ(contentOf(kFirst), old);
    EXPECT_EQ(contentOf(kLast), data);
}

TEST_F(RelocatingWrite, FailedCommitThatReachedTheFlashNeverNamesReusedPages) {
    const ByteVector old = randomBytes(2 * kKiB, 1);
    const ByteVector unverified = randomBytes(2 * kKiB, 2);
    const ByteVector interrupted = randomBytes(5 * kKiB, 3);
    for (std::size_t programs = 0; programs < 8; ++programs) {
        SCOPED_TRACE(programs);
        mountWith(flat::meterEntries());
        ASSERT_EQ(flatWrite(kLast, 0, old), Result::Ok);
        failReads(0x702);
        ASSERT_EQ(flatWrite(kLast, 0, unverified), Result::MediumError);
        flash.stopFailing();

        flash.cutPowerAfter(programs, MemoryFlash::Cut::Dropped);
        ASSERT_EQ(flatWrite(kFirst, 0, interrupted), Result::MediumError);
        flash.restorePower();
        remount();
        const ByteVector found = contentOf(kLast);
        EXPECT_TRUE(found == old || found == unverified);
    }
}

}  // namespace

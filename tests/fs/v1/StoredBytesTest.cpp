/*
 * Runs operations on a file system in memory, then compares stored pages byte for byte with pages
 * built by hand, together with the list ends and the count of used slots. A page of 264 bytes has
 * a header, which starts with slot bitmap, type, next and previous link, and then eight slots of
 * 32 bytes. Expected list ends are head and tail of the directory, index, data and free lists, in
 * that order. Free pages are taken at the head and returned at the tail, so the expected page
 * numbers depend on the order of allocation.
 */
#include <gtest/gtest.h>

#include "fs/ExpectedPages.h"

namespace {

using namespace VTR;
using namespace expected;
using support::MemoryFileSystem;
using support::randomBytes;

// Directory and index pages count as eight slots each once they are in use, data pages only by the
// slots taken.
unsigned usedSlots(MemoryFileSystem& fs) {
    return fs.partition().descriptor()->usedEighths;
}

// The file takes the next slot of the root's page.
void createWith(MemoryFileSystem& fs, const std::string& path, ConstBytes data) {
    // A failed ASSERT leaves only this helper: the write is skipped, but the calling test goes on.
    ASSERT_EQ(fs.create(path), Result::Ok);
    ASSERT_EQ(fs.write(path, 0, data), Result::Ok);
}

ByteVector slice(const ByteVector& bytes, std::size_t first, std::size_t end) {
    return {bytes.begin() + first, bytes.begin() + end};
}

TEST(V1Format, WritesTheRootDirectoryAndChainsTheOtherPages) {
    const support::FileSystemSetup setups[] = {
        setupOf(1), setupOf(2), setupOf(200), {kFileSystemV1, VHQ::kAT45DB642, 3}};
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup);
        MemoryFileSystem fs(setup);
        ASSERT_EQ(fs.format(), Result::Ok);
        ASSERT_EQ(fs.reboot(), Result::Ok);

        // The count is in pages of 264 bytes, as a device page may be larger: one of 1056 bytes
        // would hold four.
        const unsigned pages = setup.devicePages * setup.geometry.pageSize / 264;
        expectStored(fs, emptyFileSystem(pages));
        // The first page past the file system must still be erased, so formatting may not write
        // beyond its range.
        expectStored(fs, {{pages, ByteVector(264, 0xFF)}});
        expectListEnds(fs, {0, 0, 0, 0, 0, 0, pages > 1 ? 1U : 0U, pages - 1});
        EXPECT_EQ(usedSlots(fs), 8U);
    }
}

TEST(V1StoredBytes, EntriesAreChainedAndStampedWithTheCountOfChanges) {
    MemoryFileSystem fs(setupOf(10));
    ASSERT_EQ(fs.formatAndMount(), Result::Ok);
    ASSERT_EQ(fs.create("AB:d", EntryKind::Directory), Result::Ok);
    ASSERT_EQ(fs.create("AB:d/f"), Result::Ok);
    ASSERT_EQ(fs.create("AB:d/g"), Result::Ok);
    const ByteVector data = randomBytes(33, 1);
    ASSERT_EQ(fs.write("AB:d/f", 0, data), Result::Ok);
    ASSERT_EQ(fs.remount(), Result::Ok);

    // The creations are changes 1 to 3 and the write is change 4. The root keeps 1 from the
    // creation of d, d has 3 because adding g changed it last, and f has 4 from the write.
    const ByteVector entries =
        join({rootEntry(1, ref(0, 1), 32),
              directoryEntry(
                  {.name = "d", .isDirectory = true, .sequence = 3, .firstChild = 2, .size = 64}),
              directoryEntry({.name = "f",
                              .sequence = 4,
                              .parent = 1,
                              .nextSibling = 3,
                              .firstChild = ref(1),
                              .size = 33}),
              directoryEntry({.name = "g", .sequence = 3, .parent = 1})});
    Pages pages = emptyFileSystem(10);
    pages[0] = page({0x0F, kDirectory}, entries);
    pages[1] = page({0x01, kIndex}, indexEntry(0, 0, {ref(2, 0), ref(2, 1)}));
    pages[2] = page({0x03, kData}, data);
    pages[3] = page({0, kFree, ref(4), 0});
    expectStored(fs, pages);
    expectListEnds(fs, {0, 0, 1, 1, 2, 2, 3, 9});
    EXPECT_EQ(usedSlots(fs), 8U + 8 + 2);
    EXPECT_EQ(fs.partition().descriptor()->sequence, 4);
}

TEST(V1StoredBytes, UnitsTakeAndCountTheirSlots) {
    const struct {
        std::uint32_t unitBytes;
        Words units;
        // Bitmap of the page with the third unit. At 128 bytes, two units fill page 2 and the
        // third takes four slots of page 3, hence 0x0F.
        unsigned lastBitmap;
    } cases[] = {{32, {ref(2, 0), ref(2, 1), ref(2, 2)}, 0x07},
                 {64, {ref(2, 0), ref(2, 2), ref(2, 4)}, 0x3F},
                 {128, {ref(2, 0), ref(2, 4), ref(3, 0)}, 0x0F},
                 {256, {ref(2), ref(3), ref(4)}, 0xFF}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.unitBytes);
        MemoryFileSystem fs(setupOf(10, test.unitBytes));
        ASSERT_EQ(fs.formatAndMount(), Result::Ok);
        createWith(fs, "AB:f", randomBytes(2 * test.unitBytes + 1, 1));

        expectStored(fs, {{1, page({0x01, kIndex}, indexEntry(0, 0, test.units))}});
        EXPECT_EQ(fs.storedPage(test.units.back() / 8)[0], test.lastBitmap);
        EXPECT_EQ(usedSlots(fs), 16 + 3 * test.unitBytes / 32);
        // One byte still holds a whole unit: at 128 bytes per unit the count falls from 28 to 20,
        // not to 17.
        ASSERT_EQ(fs.truncate("AB:f", 1), Result::Ok);
        EXPECT_EQ(usedSlots(fs), 16 + test.unitBytes / 32);
    }
}

// Thirteen units of 32 bytes: two index entries on page 1, and data on pages 2 and 3.
class V1ThirteenUnits : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(fs.formatAndMount(), Result::Ok);
        createWith(fs, "AB:f", data);
    }

    MemoryFileSystem fs{setupOf(10)};
    // 385 is 12 * 32 + 1, and an index entry has room for twelve references, so the last unit
    // needs a second entry.
    const ByteVector data = randomBytes(385, 1);
    const ByteVector index = join({indexEntry(ref(1, 1), 0, run(ref(2, 0), ref(3, 3))),
                                   indexEntry(0, ref(1, 0), {ref(3, 4)})});
};

TEST_F(V1ThirteenUnits, StandInTwoLinkedIndexEntriesWithTheFullPageLast) {
    expectStored(fs, {{1, page({0x03, kIndex}, index)},
                      {2, page({0xFF, kData, 0, ref(3)}, slice(data, 0, 256))},
                      {3, page({0x1F, kData, ref(2), 0}, slice(data, 256, 385))}});
    expectListEnds(fs, {0, 0, 1, 1, 3, 2, 4, 9});
    EXPECT_EQ(usedSlots(fs), 16U + 13);
}

// 200 bytes need seven units, which releases slot 7 of page 2 and all of page 3. The second index
// entry loses its reference but keeps its back link, and page 3 joins the free list behind page 9.
TEST_F(V1ThirteenUnits, ATruncationClearsTheirPositionsButNoReleasedSlot) {
    ASSERT_EQ(fs.truncate("AB:f", 200), Result::Ok);
    const ByteVector shortened =
        join({indexEntry(0, 0, run(ref(2, 0), ref(2, 6))), indexEntry(0, ref(1, 0), {})});
    expectStored(fs, {{1, page({0x01, kIndex}, shortened)},
                      {2, page({0x7F, kData}, slice(data, 0, 256))},
                      {3, page({0, kFree, 0, ref(9)}, slice(data, 256, 385))},
                      {9, page({0, kFree, ref(3), ref(8)})}});
    expectListEnds(fs, {0, 0, 1, 1, 2, 2, 4, 3});
    EXPECT_EQ(usedSlots(fs), 16U + 7);
}

// Pages 3, 2 and 1 join the free list in that order, data from the end of the file first and the
// index page last.
TEST_F(V1ThirteenUnits, EmptyingTheFileFreesItsPagesAsTheyAre) {
    ASSERT_EQ(fs.truncate("AB:f", 0), Result::Ok);
    const ByteVector entries =
        join({rootEntry(1, ref(0, 1), 32), directoryEntry({.name = "f", .sequence = 3})});
    expectStored(fs, {{0, page({0x03, kDirectory}, entries)},
                      {3, page({0, kFree, ref(2), ref(9)}, slice(data, 256, 385))},
                      {2, page({0, kFree, ref(1), ref(3)}, slice(data, 0, 256))},
                      {1, page({0, kFree, 0, ref(2)}, index)}});
    expectListEnds(fs, {0, 0, 0, 0, 0, 0, 4, 1});
    EXPECT_EQ(usedSlots(fs), 8U);
}

TEST(V1StoredBytes, AFullPageThatLosesAUnitMovesToTheHeadAndHandsItOutAgain) {
    MemoryFileSystem fs(setupOf(10));
    ASSERT_EQ(fs.formatAndMount(), Result::Ok);
    ByteVector data = randomBytes(256, 1);
    createWith(fs, "AB:f", data);
    createWith(fs, "AB:g", ByteVector{7});

    // The link to the moved page names the released slot.
    ASSERT_EQ(fs.truncate("AB:f", 224), Result::Ok);
    expectStored(fs, {{2, page({0x7F, kData, ref(3), 0}, data)},
                      {3, page({0x01, kData, 0, ref(2, 7)}, {7})}});
    expectListEnds(fs, {0, 0, 1, 1, 2, 3, 4, 9});
    EXPECT_EQ(fs.check(), Finding::Consistent);

    // Of a unit that is used again, only the first two bytes are cleared.
    ASSERT_EQ(fs.write("AB:g", 1, ByteVector(32, 7)), Result::Ok);
    // Slot 7 starts at 7 * 32 = 224. The 33rd byte of g lands there, the byte after it is cleared,
    // and the rest still holds what f left.
    data[224] = 7;
    data[225] = 0;
    expectStored(fs, {{3, page({0x01, kData, ref(2), 0}, ByteVector(32, 7))},
                      {2, page({0xFF, kData, 0, ref(3)}, data)}});
    expectListEnds(fs, {0, 0, 1, 1, 3, 2, 4, 9});
}

TEST(V1StoredBytes, TheDirectoryListKeepsPageZeroAsAMemberWhileItsPagesFill) {
    MemoryFileSystem fs(setupOf(10));
    ASSERT_EQ(fs.formatAndMount(), Result::Ok);
    for (int entry = 1; entry <= 24; ++entry) {
        ASSERT_EQ(fs.create("AB:" + std::to_string(entry)), Result::Ok);
        ASSERT_EQ(fs.check(), Finding::Consistent) << entry;
    }
    ASSERT_EQ(fs.remount(), Result::Ok);

    Words nextAndPrevious;
    // These are the pages from head to tail: the root and 24 files fill pages 0 to 2 and put one
    // entry on page 3. The reference to page 0 is 0, the same word that ends a list, so the next
    // link of page 3 must not be taken for an end.
    for (const unsigned number : {3, 0, 1, 2}) {
        for (const unsigned at : {2, 4}) nextAndPrevious.push_back(storedWord(fs, number, at));
    }
    EXPECT_EQ(nextAndPrevious, (Words{ref(0), 0, ref(1), ref(3), ref(2), ref(0), 0, ref(1)}));
    expectListEnds(fs, {3, 2, 0, 0, 0, 0, 4, 9});
    EXPECT_EQ(usedSlots(fs), 32U);
}

// With units of a page, the 97th is the first that needs a second index page.
TEST(V1StoredBytes, OnlyTheFirstIndexEntryIsAllocatedBeforeItsUnit) {
    // The first index entry takes page 1 before its unit takes page 2. The 97th unit takes page 98
    // first, and its index entry then takes page 99.
    MemoryFileSystem fs(setupOf(102, 256));
    ASSERT_EQ(fs.formatAndMount(), Result::Ok);
    createWith(fs, "AB:f", randomBytes(97 * 256, 1));
    expectListEnds(fs, {0, 0, 99, 1, 98, 2, 100, 101});
}

TEST(V1StoredBytes, AWriteThatRunsOutOfPagesKeepsWhatFitsAndLosesNoPage) {
    const struct {
        unsigned pages;
        // With 2 pages, the index entry gets the last free page and gives it back when no unit
        // fits. With 99, the units fill pages 2 to 97, and page 98 is given back because a 97th
        // unit would need another index page.
        unsigned unitsKept;
        Words listEnds;
        unsigned usedSlots;
    } cases[] = {{2, 0, {0, 0, 0, 0, 0, 0, 1, 1}, 8},
                 {3, 1, {0, 0, 1, 1, 2, 2, 0, 0}, 24},
                 {99, 96, {0, 0, 1, 1, 97, 2, 98, 98}, 98 * 8}};
    const ByteVector data = randomBytes(100 * 256, 1);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pages);
        MemoryFileSystem fs(setupOf(test.pages, 256));
        ASSERT_EQ(fs.formatAndMount(), Result::Ok);
        ASSERT_EQ(fs.create("AB:f"), Result::Ok);
        EXPECT_EQ(fs.write("AB:f", 0, data), Result::NoSpace);

        ASSERT_EQ(fs.remount(), Result::Ok);
        // A failed read yields all 100 units of data, more than any case keeps, so it cannot pass
        // for a match.
        EXPECT_TRUE(fs.read("AB:f").valueOr(data) == slice(data, 0, test.unitsKept * 256));
        expectListEnds(fs, test.listEnds);
        EXPECT_EQ(usedSlots(fs), test.usedSlots);
        EXPECT_EQ(fs.check(), Finding::Consistent);
    }
}

}  // namespace

/*
 * Checks how directory entries are found, changed and refused, and how many transfers that takes.
 * Tests build a directory with mountWith(), call the free flat functions by name, and compare the
 * stored pages or the write counter, which a mount sets back to zero. The directory is a log in
 * ring 7: mountWith() stores at 0x700, and a change goes to the next page with the next sequence.
 * The tests on Reading go around the directory and count the quarter-page transfers that the read
 * cache saves.
 */
#include "FlatFixture.h"

namespace {

using Entries = MountedFixture;

TEST_F(Entries, EachChangeStoresOneDirectoryPageAndEachRefusalNone) {
    // The fields are name, first page, existence and size. A name can be listed without existing,
    // as b is here: it can be created, but not truncated or removed before that.
    std::vector<flat::Entry> entries = {{"a", 0x4E0, true, 0x11000},
                                        {"b", 0x424, false, 9},
                                        {"c", 0x4F0, true, 20480},
                                        {"d", 0x500}};
    mountWith(entries);

    EXPECT_EQ(flatCreate("a"), Result::AlreadyExists);
    EXPECT_EQ(flatRemove("b"), Result::NotFound);
    EXPECT_EQ(flatTruncate("b", 0), Result::NotFound);
    EXPECT_EQ(flatCreate("A"), Result::NotFound);
    EXPECT_EQ(flatWrite("e", 0, {}), Result::NotFound);
    EXPECT_EQ(flash.counters().writes, 0U);

    EXPECT_EQ(flatCreate("b"), Result::Ok);
    // Creating drops the stale size of 9 and keeps the first page.
    entries[1] = {"b", 0x424, true, 0};
    EXPECT_EQ(page(0x701), flat::directoryPage(entries, 2));

    // Truncating never lengthens: 0x20000 is more than the 0x11000 bytes of a, so the entry stays
    // as it was, yet a page is still stored.
    EXPECT_EQ(flatTruncate("a", 0x20000), Result::Ok);
    EXPECT_EQ(page(0x702), flat::directoryPage(entries, 3));
    // Bit 24 of the length does not count, so 0x1010005 acts as 0x10005.
    EXPECT_EQ(flatTruncate("a", 0x1010005), Result::Ok);
    entries[0].size = 0x10005;
    EXPECT_EQ(page(0x703), flat::directoryPage(entries, 4));

    EXPECT_EQ(flatRemove("a"), Result::Ok);
    // A removed entry gets a new first page, here right behind c: 20480 bytes are 20 pages, and
    // 0x4F0 + 20 = 0x504 wraps within ring 4 to 0x404.
    entries[0] = {"a", 0x404, false, 0};
    EXPECT_EQ(page(0x704), flat::directoryPage(entries, 5));
    EXPECT_EQ(flash.counters().writes, 4U);
}

TEST_F(Entries, TableEndsAtAFreeSlotOrAfter32AndNamesCountTo26Characters) {
    const std::string longest(26, 'n');
    std::vector<flat::Entry> entries(31, {"filler", 0x400});
    // This entry takes slot 32, the last one. A lookup compares 26 characters, so the tail that is
    // added below makes no difference.
    entries.push_back({longest, 0x523});
    mountWith(entries);
    EXPECT_EQ(firstPageOf(longest + " and more"), 0x523);
    EXPECT_EQ(flatFirstPage(longest.substr(1)).error(), Result::NotFound);

    // A name that starts with 0xFF marks a free slot, and the search stops there before it reaches
    // slot 32.
    entries[5].name = "\xFF";
    mountWith(entries);
    EXPECT_EQ(flatFirstPage(longest).error(), Result::NotFound);
}

TEST_F(Entries, PageOneShadowsTheCurrentDirectoryForLookupsOnly) {
    const ByteVector content = randomBytes(2 * kKiB, 1);
    // Settings.arch runs from page 0xFF on to 0x100, and "end" fills 767, the last page of the
    // linear area.
    put(1, flat::directoryPage({{kSettings, 0xFF, true, 2 * kKiB}, {"end", 767, true, kKiB}}, 1));
    put(0xFF, flat::dataPage(ConstBytes(content).first(kKiB), 1));
    put(0x100, flat::dataPage(ConstBytes(content).last(kKiB), 1));
    put(767, flat::dataPage(ConstBytes(content).last(kKiB), 1));

    // Changes go to the current directory, which has its own first page for Settings.arch. The ten
    // bytes therefore do not show in the lookups below, and "end", listed on page 1 alone, cannot
    // be removed.
    EXPECT_EQ(flatCreate(kSettings), Result::Ok);
    EXPECT_EQ(flatWrite(kSettings, 0, randomBytes(10, 2)), Result::Ok);
    EXPECT_EQ(contentOf(kSettings), content);
    EXPECT_EQ(contentOf("end"), copyOf(ConstBytes(content).last(kKiB)));
    EXPECT_EQ(flatRemove("end"), Result::NotFound);

    ByteVector two(2);
    // The second byte would lie on page 768, where ring 3 starts, and a read does not leave the
    // linear area.
    EXPECT_EQ(flatRead(FlatPageAddress(767), kKiB - 1, two), Result::Damaged);
}

TEST_F(Entries, PageOneListsNothingWhenErasedOrOfAnotherType) {
    ASSERT_EQ(flatCreate(kSettings), Result::Ok);
    // The zeroed page passes its check, since a stored CRC of zero always does, so only its type
    // rules it out.
    for (const ByteVector& content :
         {ByteVector(1056, 0xFF), flat::headerPage(), ByteVector(1056)}) {
        put(1, content);
        flash.resetCounters();
        EXPECT_EQ(flatExists(kSettings), Result::Ok);
        // One read for page 1 and one for the current directory: a failed check on page 1 leads to
        // no second attempt here.
        EXPECT_EQ(flash.counters().reads(), 2U);
        EXPECT_EQ(flatExists("FLAT"), Result::NotFound);
    }
    EXPECT_EQ(diagnostic(), "");
}

TEST_F(Entries, EntryThatBreaksTheFormatIsDamagedAndLeavesOthersReadable) {
    // One byte more than 1 KiB at page 767 needs page 768 too, and one more than 256 KiB needs 257
    // pages of a ring that has 256. The last case is empty, so its first page alone is enough to
    // refuse it.
    const flat::Entry cases[] = {{"none", 0xFFFF, true, 1},
                                 {"beyond the device", 8192, true, 1},
                                 {"past the linear area", 767, true, kKiB + 1},
                                 {"larger than its ring", 0x400, true, 256 * kKiB + 1},
                                 {"in the directory ring", 0x710, true, 1},
                                 {"behind the file system", 0x800, true, 1},
                                 {"in the last ring", 0x1F05, true, 0}};
    for (const flat::Entry& broken : cases) {
        SCOPED_TRACE(broken.name);
        mountWith({{"sound", 0x500, true}, broken});
        EXPECT_EQ(flatExists(broken.name), Result::Damaged);
        EXPECT_EQ(flatCreate(broken.name), Result::Damaged);
        EXPECT_EQ(flatRemove(broken.name), Result::Damaged);
        EXPECT_EQ(flatTruncate(broken.name, 0), Result::Damaged);
        EXPECT_EQ(flatWrite(broken.name, 0, {}), Result::Damaged);
        EXPECT_EQ(flatExists("sound"), Result::Ok);
        EXPECT_EQ(flash.counters().writes, 0U);
    }
}

TEST_F(Entries, WriteAndRemovalNeedARingThatCanBeTrusted) {
    mountWith({{"linear", 10, true}, {"ring", 0x400, true}});
    EXPECT_EQ(flatExists("linear"), Result::Ok);
    EXPECT_EQ(flatRemove("linear"), Result::Damaged);
    EXPECT_EQ(flatWrite("linear", 0, {}), Result::Damaged);
    EXPECT_EQ(flatWrite("ring", 0, {}), Result::Ok);
    EXPECT_EQ(flatRemove("ring"), Result::Ok);

    // The 300 KiB of the neighbour exceed the 256 pages of ring 4. Removal looks at the other
    // entries of the ring to place the removed one, so one broken neighbour blocks it.
    mountWith({{"ring", 0x400, true}, {"too large", 0x400, true, 300 * kKiB}});
    EXPECT_EQ(flatRemove("ring"), Result::Damaged);

    // Two KiB from page 767 would also take page 768, so an entry that starts outside ring 3 can
    // still block it.
    mountWith({{"ring", 0x300, true}, {"into ring 3", 767, true, 2 * kKiB}});
    EXPECT_EQ(flatRemove("ring"), Result::Damaged);
    EXPECT_EQ(flatWrite("ring", 0, {}), Result::Damaged);
    EXPECT_EQ(flash.counters().writes, 0U);
}

TEST_F(Entries, FileSystemEndsWhereItsHeadersSay) {
    // Headers count only while both copies are equal, so both are replaced. Ring 8, pages 0x800 to
    // 0x8FF, is now the last.
    for (const std::uint16_t copy : {std::uint16_t{0}, flat::kHeaderCopyPage}) {
        put(copy, flat::headerPage("Meter", flat::kHeaderCopyPage, 8));
    }
    mountWith({{"sound", 0x800, true}});
    EXPECT_EQ(flatWrite("sound", 0, randomBytes(10, 1)), Result::Ok);
    EXPECT_EQ(contentOf("sound"), randomBytes(10, 1));

    mountWith({{"sound", 0x800, true}, {"behind", 0x900, true}});
    EXPECT_EQ(flatExists("behind"), Result::Damaged);
    EXPECT_EQ(flatRemove("behind"), Result::Damaged);
    EXPECT_EQ(flatWrite("behind", 0, randomBytes(10, 2)), Result::Damaged);
    EXPECT_EQ(flash.counters().writes, 0U);
    // The broken entry claims ring 9, so it does not stop a write in ring 8.
    EXPECT_EQ(flatWrite("sound", 0, randomBytes(10, 2)), Result::Ok);
}

// Every change stores the directory in its ring, which such headers leave behind the file system.
TEST_F(Entries, VolumeThatEndsBeforeItsDirectoryRingTakesNoChange) {
    // Each first page lies inside its volume, so the lookups still answer.
    const struct {
        std::uint32_t lastRing;
        std::uint16_t firstPage;
    } cases[] = {{0, 0x10}, {3, 0x300}, {6, 0x600}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.lastRing);
        for (const std::uint16_t copy : {std::uint16_t{0}, flat::kHeaderCopyPage}) {
            put(copy, flat::headerPage("Meter", flat::kHeaderCopyPage, test.lastRing));
        }
        mountWith({{"new", test.firstPage, false}, {"old", test.firstPage, true, 10}});
        EXPECT_EQ(flatExists("new"), Result::NotFound);
        EXPECT_EQ(flatFileSize("old").valueOr(0), 10U);
        EXPECT_EQ(flatCreate("new"), Result::Damaged);
        EXPECT_EQ(flatTruncate("old", 0), Result::Damaged);
        EXPECT_EQ(flatRemove("old"), Result::Damaged);
        EXPECT_EQ(flatWrite("old", 0, randomBytes(10, 1)), Result::Damaged);
        EXPECT_EQ(flash.counters().writes, 0U);
    }
}

TEST_F(Entries, ChangeThatTheNextMountWouldMissIsRefused) {
    // The first change stores sequence 0xFFFFFFFF. The next would wrap to 0, and a mount, which
    // takes the highest sequence, would return to the older page.
    mountWith(flat::meterEntries(), 0xFFFFFFFE);
    EXPECT_EQ(flatCreate(kFirst), Result::Ok);
    EXPECT_EQ(flatCreate(kLast), Result::Damaged);
    remount();
    EXPECT_EQ(flatExists(kFirst), Result::Ok);
}

// Reads known content by page address, without a directory entry. The constructor stores the pages
// before SetUp() mounts, and it can use the members declared at the end because they are
// initialized before its body runs.
class Reading : public MountedFixture {
protected:
    // Four pages that wrap around the end of ring 4.
    Reading() {
        for (std::uint32_t index = 0; index < 4; ++index) {
            // Index 2 gives (0xFE + 2) % 256 = 0, so the third page is 0x400.
            put(0x400 + (0xFE + index) % 256,
                flat::dataPage(ConstBytes(content).subspan(index * kKiB, kKiB), 1));
        }
    }

    // How many transfers it takes to get the right bytes.
    std::size_t costOfReading(std::uint32_t offset, std::uint32_t length) {
        // Only the counters start anew. The cache keeps what earlier calls loaded, so the order of
        // calls in a test matters.
        flash.resetCounters();
        ByteVector found(length);
        EXPECT_EQ(flatRead(first, offset, found), Result::Ok);
        EXPECT_EQ(found, copyOf(ConstBytes(content).subspan(offset, length)));
        return flash.counters().reads();
    }

    const FlatPageAddress first{0x4FE};
    const ByteVector content = randomBytes(4 * kKiB, 1);
};

TEST_F(Reading, MovesOnlyTheQuartersItNeeds) {
    EXPECT_EQ(costOfReading(100, 0), 0U);
    // Bytes 2044 to 2053 touch quarters 7 and 8. The next read, 1792 to 2303, covers just these
    // two and is served from the cache.
    EXPECT_EQ(costOfReading(2044, 10), 2U);
    EXPECT_EQ(costOfReading(1792, 512), 0U);
    EXPECT_EQ(costOfReading(3 * kKiB, kKiB), 4U);
}

TEST_F(Reading, CacheKeepsTheThirteenQuartersUsedLast) {
    EXPECT_EQ(costOfReading(0, 13 * 256), 13U);
    // This makes quarter 0 the one used last, so loading quarter 13 pushes out quarter 1 instead.
    EXPECT_EQ(costOfReading(0, 1), 0U);
    EXPECT_EQ(costOfReading(13 * 256, 1), 1U);
    EXPECT_EQ(costOfReading(0, 1), 0U);
    EXPECT_EQ(costOfReading(2 * 256, 12 * 256), 0U);
    EXPECT_EQ(costOfReading(256, 1), 1U);
    // Quarter 1 was loaded a moment ago and still costs a transfer afterwards, as a mount starts
    // with an empty cache.
    remount();
    EXPECT_EQ(costOfReading(256, 1), 1U);
}

TEST_F(Reading, QuarterThatFailedIsNotCachedUnderAnyKey) {
    ASSERT_EQ(costOfReading(256, 13 * 256), 13U);
    corrupt(0x4FE);
    ByteVector found(1);
    EXPECT_EQ(flatRead(first, 0, found), Result::CheckFailed);
    // Had the bad quarter been kept under its key, this second read would answer Ok.
    EXPECT_EQ(flatRead(first, 0, found), Result::CheckFailed);
    EXPECT_EQ(diagnostic(), "DAA");
    // Both failures together cost only the place of quarter 1, the oldest. Its reload must take
    // that free place: if it pushed out quarter 2, each following quarter would miss in turn.
    EXPECT_EQ(costOfReading(256, 13 * 256), 1U);
}

}  // namespace

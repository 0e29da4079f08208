/*
 * Exercises how the V3 file system hands out pages, takes them back and judges beforehand whether
 * they suffice. Pages in use stand in one list per type, those with room ahead of full ones. With
 * many pages free, a freed page stays in its list and goes on a stack of its type, from which
 * later allocations are served before the free list. The last tests call the driver's removal
 * steps directly: these take effect only at the commit that follows them.
 */
#include "fs/v3/V3Testing.h"

namespace fs_testing {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Lists the recycled pages of a type from the top of the stack down. Link 0 ends the walk, so the
// stack must be intact.
std::vector<PageNumber> stackOf(FreshFileSystem& fs, PageType type) {
    std::vector<PageNumber> stack;
    for (PageNumber top = countersOf(fs).recycledHead(type); top != 0;) {
        stack.push_back(top);
        PageImage page = fs.imageOf(top);
        EXPECT_EQ(PageHeader(page).type(), PageType::Recycled);
        top = PageHeader(page).stackLink();
    }
    return stack;
}

TEST(Allocation, AFullPageGoesToTheTailAndComesBackWhenItHasRoom) {
    FreshFileSystem fs(v3Setup(200, 1, 64));
    fs.addFile("AB:a", randomBytes(256, 1));
    const PageNumber first = fs.listOf(PageType::Data).at(0);
    fs.addFile("AB:b", randomBytes(192, 2));
    const PageNumber second = fs.listOf(PageType::Data).at(0);
    EXPECT_THAT(fs.listOf(PageType::Data), ElementsAre(second, first));
    // Two bits of the first byte stand for each 64-byte unit, lowest first: 0x3F is three units in
    // use, 0x0F below is two.
    EXPECT_EQ(fs.imageOf(second)[0], 0x3F);

    ASSERT_OK(fs.write("AB:b", 192, randomBytes(1, 3)));
    EXPECT_THAT(fs.listOf(PageType::Data), ElementsAre(first, second));
    ASSERT_OK(fs.truncate("AB:b", 64));
    EXPECT_THAT(fs.listOf(PageType::Data), ElementsAre(second, first));

    // A unit that is used again holds nothing of what it held.
    ASSERT_OK(fs.write("AB:a", 256, ByteVector{7}));
    // The new unit of AB:a is the second one of this page, behind the 8-byte header and one unit,
    // so it starts at byte 72. AB:b held it before the truncation.
    const PageImage page = fs.imageOf(second);
    ByteVector unit(64);
    unit[0] = 7;
    EXPECT_EQ(page[0], 0x0F);
    EXPECT_EQ(copyOf(ConstBytes(page).subspan(72, 64)), unit);
}

TEST(Recycling, StartsAbove2560FreePages) {
    FreshFileSystem fs(v3Setup(2608));
    fs.addFile("AB:a", randomBytes(1, 1));
    // At exactly 2560 free pages the data page still returns to the free list. That makes 2561, so
    // the index page is recycled instead and leaves the count as it is.
    ASSERT_EQ(countersOf(fs).freePageCount, 2560);

    // The data page is freed, which leaves one more for the index page's turn.
    ASSERT_OK(fs.truncate("AB:a", 0));
    EXPECT_EQ(countersOf(fs).freePageCount, 2561);
    EXPECT_THAT(fs.listOf(PageType::Data), IsEmpty());
    EXPECT_THAT(fs.listOf(PageType::Index), ElementsAre(3));
    EXPECT_THAT(stackOf(fs, PageType::Index), ElementsAre(3));
    EXPECT_EQ(fs.check(), Finding::Consistent);
}

// A file that has had three data pages and an index page.
class RecycledPages : public testing::Test {
protected:
    RecycledPages() {
        fs.addFile("AB:a", randomBytes(768, 1));
        dataList = fs.listOf(PageType::Data);
        freePages = countersOf(fs).freePageCount;
        EXPECT_OK(fs.truncate("AB:a", 0));
        // After the remount the tests see the stacks as they were stored, not as the driver had
        // them in memory.
        EXPECT_OK(fs.remount());
    }

    void addEntries(int count) {
        while (count-- > 0) ASSERT_OK(fs.create("AB:" + std::to_string(++entries)));
    }

    FreshFileSystem fs{v3Setup(3000, 1, 256)};
    std::vector<PageNumber> dataList;
    unsigned freePages = 0;
    int entries = 0;
};

TEST_F(RecycledPages, StayInTheirListCountAsFreeAndAreTakenFirst) {
    EXPECT_EQ(fs.listOf(PageType::Data), dataList);
    EXPECT_THAT(stackOf(fs, PageType::Data), ElementsAre(2, 5, 6));
    EXPECT_THAT(stackOf(fs, PageType::Index), ElementsAre(3));
    EXPECT_EQ(fs.descriptor().usedEighths, (50 + 1 + 1) * 8);
    // The stack heads are stored at the end of the last page, two bytes each with the high byte
    // first: 3 for index pages and 2 for data pages.
    EXPECT_THAT(fs.storedPage(2999).last(6), ElementsAre(0, 0, 0, 3, 0, 2));

    const ByteVector data = randomBytes(700, 2);
    ASSERT_OK(fs.write("AB:a", 0, data));
    EXPECT_THAT(fs.listOf(PageType::Data), testing::UnorderedElementsAreArray(dataList));
    EXPECT_THAT(stackOf(fs, PageType::Data), IsEmpty());
    EXPECT_EQ(countersOf(fs).freePageCount, freePages);
    EXPECT_EQ(fs.bytesOf("AB:a"), data);
    EXPECT_EQ(fs.check(), Finding::Consistent);
}

TEST_F(RecycledPages, ServeAnotherTypeBeforeTheFreeListDoes) {
    // A directory page holds eight entries of 32 bytes. The root's own entry, AB:a and these six
    // fill the first page, so the next creation needs a new one, and seven more fill that again.
    // The data stack is used up from its top, 2, 5, 6, before the index page 3 is taken.
    addEntries(6);
    for (const PageNumber taken : {2, 5, 6, 3}) {
        addEntries(1);
        EXPECT_EQ(fs.listOf(PageType::Directory).front(), taken);
        EXPECT_EQ(fs.check(), Finding::Consistent);
        addEntries(7);
    }
    EXPECT_THAT(fs.listOf(PageType::Data), IsEmpty());
    EXPECT_THAT(fs.listOf(PageType::Index), IsEmpty());
    EXPECT_EQ(countersOf(fs).freePageCount, freePages);
}

TEST_F(RecycledPages, OnABrokenStackAreFoundAndStopAWrite) {
    const PageNumber notRecycled = fs.listOf(PageType::Free).back();
    // The stack runs 2, 5, 6. The new link of page 5 either leads back to 2 or to a page of the
    // free list. 768 bytes need three data pages, so the write has to go beyond page 5 and meets
    // the bad link.
    for (const PageNumber link : {PageNumber{2}, notRecycled}) {
        fs.editHeader(5, [link](PageHeader page) { page.setStackLink(link); });
        EXPECT_EQ(fs.check(), Finding::DataStackBroken);
        EXPECT_EQ(fs.write("AB:a", 0, randomBytes(768, 2)), Result::Damaged);
        EXPECT_THAT(fs.bytesOf("AB:a"), IsEmpty());
    }
}

TEST(SpaceEstimate, FollowsItsFormulaWithoutOverflow) {
    // With a system area of 40 pages the base is 13 + 40 / 2 = 33, and every data and index page
    // counts twice. 257 bytes take two data pages and one index page: 33 + 2 * 3 = 39. 30000 bytes
    // take 118 and 2: 33 + 2 * 120 = 273.
    const std::pair<std::uint64_t, std::uint64_t> pagesForBytes[] = {
        {0, 33}, {1, 37}, {256, 37}, {257, 39}, {30000, 273}, {UINT32_MAX, 34'036'428}};
    for (const auto& [bytes, pages] : pagesForBytes) {
        EXPECT_EQ(pagesNeededForWrite(bytes, 40), pages) << bytes;
    }

    const std::vector<CKDataChunk> small(2, {"", 0, 1});
    // Each chunk is rounded up to whole pages by itself. 256 chunks of some 34 million pages each
    // exceed 32 bits, so the sum must be 64 bits wide.
    const std::vector<CKDataChunk> huge(256, {"", 0, UINT32_MAX});
    EXPECT_EQ(pagesNeededForChunks(small, 40), 39U);
    EXPECT_GT(pagesNeededForChunks(huge, 40), UINT32_MAX);

    // The reverse estimate may fall short but must not promise too much: 273 pages give 29696
    // bytes, though 30000 would fit. 35 pages give none, as a single byte already takes 37.
    const std::pair<std::uint32_t, std::uint32_t> bytesForPages[] = {
        {0, 0}, {28, 0}, {35, 0}, {38, 256}, {273, 29696}, {8000, 1'004'800}};
    for (const auto& [pages, bytes] : bytesForPages) {
        EXPECT_EQ(bytesThatFit(pages, 40), bytes) << pages;
    }
}

// With a system area of four pages, of which half count, and 94 free ones.
TEST(SpaceEstimate, RefusesAChangeBeforeAnythingIsWritten) {
    FreshFileSystem fs(v3Setup(100, 1, 256));
    ASSERT_OK(fs.create("AB:a"));
    CKDiskFile file;
    ASSERT_OK(fs.open(file, "AB:a", OpenMode::Write));
    const auto expectRefusal = [&fs](const std::function<Result()>& change) {
        fs.flash().resetCounters();
        EXPECT_EQ(change(), Result::NoSpace);
        EXPECT_EQ(fs.flash().counters().programs(), 0U);
    };
    const auto truncateBy = [&](std::uint32_t bytes) {
        return fs.driver().truncate(fs.partition(), file, file.size() - bytes);
    };

    // Here the base is 13 + 4 / 2 = 15. 39 data pages and an index page need 15 + 2 * 40 = 95
    // pages, one more than are free, while 38 data pages need 93. The 39 chunks hold one byte each
    // but count as a page each, so they are refused too.
    const ByteVector data = randomBytes(38 * 256 + 1, 1);
    const std::vector<CKDataChunk> chunks(39, {data.data(), 0, 1});
    expectRefusal([&] { return fs.write(file, data); });
    expectRefusal([&] { return fs.driver().writeChunks(fs.partition(), file, chunks); });
    ASSERT_OK(fs.write(file, ConstBytes(data).first(38 * 256)));

    // 55 pages are left.
    expectRefusal([&] { return truncateBy(21 * 256 + 1); });
    ASSERT_OK(truncateBy(21 * 256));

    // A creation needs 15 pages.
    while (countersOf(fs).freePageCount >= 15) {
        // The sequence moves on with each creation, which gives every file a name of its own.
        ASSERT_OK(fs.create("AB:" + std::to_string(fs.descriptor().sequence)));
    }
    expectRefusal([&] { return fs.create("AB:last"); });
    EXPECT_EQ(fs.check(), Finding::Consistent);
}

TEST(RemovalSteps, TheirCommitRecyclesTheFilesPagesAndShrinksItsDirectory) {
    SampleFileSystem fs(v3Setup(2048, 4));
    const unsigned usedBefore = fs.descriptor().usedEighths;
    ASSERT_OK(fs.write("AB:dir/b", 0, randomBytes(5000, 2)));
    const Reference directory = fs.entryOf("AB:dir");

    CKDiskFile file;
    ASSERT_OK(file.setPath("AB:dir/b"));
    ASSERT_OK(v3Driver(fs).scheduleChainFree(fs.partition(), file));
    ASSERT_OK(v3Driver(fs).removeDirectorySlot(fs.partition(), directory, "AB:dir"));
    ASSERT_OK(v3Driver(fs).commitTransaction(fs.partition()));

    ASSERT_OK(fs.remount());
    EXPECT_EQ(fs.check(), Finding::Consistent);
    EXPECT_EQ(fs.descriptor().usedEighths, usedBefore);
    EXPECT_EQ(stackOf(fs, PageType::Data).size(), 20U);
    EXPECT_EQ(stackOf(fs, PageType::Index).size(), 2U);
    // A directory's size is 32 bytes for each entry: AB:dir had three, and one slot less leaves
    // 64.
    EXPECT_EQ(fs.list("AB:")->front().size(), 64U);
    EXPECT_EQ(fs.bytesOf("AB:file"), fs.fileBytes);
}

TEST(RemovalSteps, AreUndoneByAnyOtherOperationAndFreeNothingOfAnEmptyFile) {
    SampleFileSystem fs(v3Setup(2048, 4));
    const TreeContent before = fs.tree();
    CKDiskFile file;
    ASSERT_OK(file.setPath("AB:file"));
    ASSERT_OK(v3Driver(fs).scheduleChainFree(fs.partition(), file));
    ASSERT_OK(v3Driver(fs).removeDirectorySlot(fs.partition(), kRootReference, "AB:"));
    // Reading the tree is the other operation that drops both pending steps. If one survived, the
    // commit below would carry it out on AB:file or the root.
    EXPECT_EQ(fs.tree(), before);
    EXPECT_EQ(fs.partition().root()->info().size(), 64U);

    ASSERT_OK(file.setPath("AB:dir/a"));
    ASSERT_OK(v3Driver(fs).scheduleChainFree(fs.partition(), file));
    ASSERT_OK(v3Driver(fs).commitTransaction(fs.partition()));
    EXPECT_EQ(fs.tree(), before);
    EXPECT_EQ(fs.check(), Finding::Consistent);
}

TEST(RemovalSteps, FindTheNeighboursOfAnEntry) {
    SampleFileSystem fs;
    const Reference chain[] = {fs.entryOf("AB:dir"), fs.entryOf("AB:dir/a"), fs.entryOf("AB:dir/b"),
                               fs.entryOf("AB:dir/c"), kNil};
    // The first child has no sibling in front of it, so its directory is given as the previous
    // entry. The last child has kNil as its next.
    for (int at = 1; at <= 3; ++at) {
        const auto found = v3Driver(fs).findPreviousSibling(fs.partition(), chain[at]);
        ASSERT_OK(found.error());
        EXPECT_EQ(found->previous, chain[at - 1]);
        EXPECT_EQ(found->next, chain[at + 1]);
    }
    // With the link of the first child cut, the search reaches the end of the chain without
    // meeting AB:dir/b, which counts as damage.
    fs.editEntry(chain[1], [](DirectoryEntry first) { first.setEntryNextSibling(kNil); });
    EXPECT_EQ(v3Driver(fs).findPreviousSibling(fs.partition(), chain[2]).error(), Result::Damaged);
}

}  // namespace
}  // namespace fs_testing

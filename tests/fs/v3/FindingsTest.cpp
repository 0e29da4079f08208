/*
 * Damages single words or links of a sample partition and states which finding the checker gives,
 * and whether reading and writing go on or are refused. The damage is done by setWord on the
 * stored page, or by an edit of a page header or of the descriptor in memory. Then check() or a
 * file operation shows the effect, and the tests of refused writes compare the file tree with the
 * one before.
 */
#include "fs/v3/V3Testing.h"

namespace fs_testing {
namespace {

// After the six transactions of the sample, on 200 pages.
constexpr PageNumber kCurrent = 199;
constexpr PageNumber kOther = 198;
constexpr PageNumber kLiveMap = 197;
constexpr PageNumber kOtherMap = 196;

// Words go in high byte first: 0x0105 at 0 puts the state 1 into byte 0 and 5 into byte 1. A page
// edited this way still reads as intact, unlike after spoilChecksum.
void setWord(FreshFileSystem& fs, PageNumber page, std::size_t at, std::uint16_t word) {
    fs.editStoredPage(page, [=](PageBytes bytes) { storeBig16(bytes, at, word); });
}

TEST(Findings, EachWrongFieldOfASuperblockHasItsOwn) {
    const struct {
        PageNumber page;
        std::size_t at;
        std::uint16_t word;
        Finding expected;
    } cases[] = {
        {kCurrent, 0, 0x0105, Finding::TransactionOpen},
        {kCurrent, 0, 0x0205, Finding::CommitUnfinished},
        {kCurrent, 0, 0x8005, Finding::CommitUnfinished},
        {kCurrent, 10, 8, Finding::WrongUsedCount},
        {kCurrent, 134, 0, Finding::Consistent},
        {kCurrent, 136, 0, Finding::SystemAreaBroken},
        {kCurrent, 250, 0, Finding::SystemAreaBroken},
        {kCurrent, 252, 0, Finding::Consistent},
        {kCurrent, 254, 8, Finding::EntryPending},
        {kCurrent, 256, 1, Finding::WrongFreeCount},
        {kCurrent, 258, 1, Finding::DirectoryStackBroken},
        {kCurrent, 260, 1, Finding::IndexStackBroken},
        {kCurrent, 262, 1, Finding::DataStackBroken},
        {kCurrent, 262, 0xFFFF, Finding::Consistent},
        {kOther, 0, 0x0105, Finding::OtherRootUnsound},
        {kOther, 2, 4, Finding::OtherRootUnsound},
        {kOther, 4, 0, Finding::OtherRootUnsound},
        {kOther, 136, 0, Finding::OtherRootUnsound},
        {kOther, 254, 8, Finding::OtherRootUnsound},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        SampleFileSystem fs;
        setWord(fs, test.page, test.at, test.word);
        EXPECT_EQ(fs.check(), test.expected);
        // Unmounting must not mend or hide the damage, so the checker has to reach the same
        // finding without a mount.
        ASSERT_OK(fs.unmount());
        EXPECT_EQ(fs.check(), test.expected);
    }
}

TEST(Findings, TheSequenceOfWhatIsLeftTellsWhichSuperblockIsMissing) {
    SampleFileSystem fs;
    // Even sequences belong on page 199 and odd ones on 198, so 4 and 5 stand the wrong way round
    // here.
    setWord(fs, kOther, 2, 4);
    setWord(fs, kCurrent, 2, 5);
    EXPECT_EQ(fs.check(), Finding::WrongSequenceParity);

    // With 199 unreadable, the 4 on page 198 tells that the root itself is missing. An odd 5 fits
    // that page, and then the missing one is the other superblock.
    fs.spoilChecksum(kCurrent);
    EXPECT_EQ(fs.check(), Finding::RootUnreadable);
    setWord(fs, kOther, 2, 5);
    EXPECT_EQ(fs.check(), Finding::OtherRootUnsound);

    fs.spoilChecksum(kOther);
    EXPECT_EQ(fs.check(), Finding::NoPartition);
}

TEST(Findings, AnUnmountedPartitionIsCheckedByWhatItsSuperblockSays) {
    SampleFileSystem fs;
    const CKPartitionDescriptor mounted = fs.descriptor();
    ASSERT_OK(fs.rig().reboot());
    ASSERT_NE(fs.descriptor().freeHead, mounted.freeHead);
    EXPECT_EQ(fs.check(), Finding::Consistent);
    // The spare page is left out of the comparison. The other fields must have come from the
    // check, as the descriptor differed before it.
    fs.descriptor().sparePage = mounted.sparePage;
    EXPECT_EQ(fs.descriptor(), mounted);
}

TEST(DamagedMap, AnEntryWithoutAPlaceStaysSoAndCostsOnlyItsPage) {
    // Adding 0 promotes the page number to int, so that the braced list has one element type.
    for (const std::uint16_t place : {0xFFFF, 195, kCurrent + 0}) {
        SampleFileSystem fs;
        // Map entries are two bytes each and start at byte 8, so page 3 would have its entry at
        // 14.
        const std::size_t at = 8 + 2 * fs.listOf(PageType::Index).front();
        for (const PageNumber map : {kLiveMap, kOtherMap}) setWord(fs, map, at, place);
        ASSERT_OK(fs.create("AB:new"));
        ASSERT_OK(fs.create("AB:newer"));

        for (const PageNumber map : {kLiveMap, kOtherMap}) {
            EXPECT_EQ(loadBig16(fs.storedPage(map), at), place);
        }
        EXPECT_EQ(fs.read("AB:file").error(), Result::Damaged);
        EXPECT_EQ(fs.check(), Finding::IndexListBroken);
    }
}

TEST(DamagedMap, APageOfAnotherKindMapsNothing) {
    SampleFileSystem fs;
    // The other map stays whole, yet opening fails rather than falling back to it.
    setWord(fs, kLiveMap, 4, 1);
    EXPECT_EQ(fs.tryOpen("AB:file"), Result::Damaged);
    EXPECT_EQ(fs.check(), Finding::FreeListBroken);
}

TEST(DamagedCounters, StopAWriteWithoutHarm) {
    const std::pair<std::size_t, std::uint16_t> fields[] = {{256, 0}, {260, 8000}, {262, 1}};
    for (const auto& [at, word] : fields) {
        SCOPED_TRACE(at);
        SampleFileSystem fs;
        const TreeContent before = fs.tree();
        setWord(fs, kCurrent, at, word);
        // The mounted descriptor is a copy in memory, so the changed word takes effect with the
        // next mount.
        ASSERT_OK(fs.remount());
        EXPECT_EQ(fs.write("AB:dir/a", 0, fs.fileBytes), Result::Damaged);
        EXPECT_EQ(fs.tree(), before);
    }
}

TEST(DamagedCounters, AFreeListShorterThanItsCountRunsOutWithoutHarm) {
    SampleFileSystem fs;
    const TreeContent before = fs.tree();
    const PageNumber third = fs.listOf(PageType::Free).at(2);
    fs.editHeader(third, [](PageHeader page) { page.setNext(kNil); });
    // The tail is moved to fit the shortened list, which leaves the count as what disagrees.
    fs.descriptor().freeTail = makeAddress(third);
    EXPECT_EQ(fs.write("AB:dir/a", 0, fs.fileBytes), Result::NoSpace);
    EXPECT_EQ(fs.tree(), before);
}

}  // namespace
}  // namespace fs_testing

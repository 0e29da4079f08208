// What V1 and V2 promise alike, and V3 does not.

#include <gtest/gtest.h>

#include "fs/ExpectedPages.h"
#include "fs/FlashFileSystem.h"
#include "fs/PartitionChecker.h"
#include "fs/Version.h"

namespace {

using namespace VTR;
using namespace expected;
using support::MemoryFileSystem;

bool isV1() {
    return versionUnderTest() == kFileSystemV1;
}

// V1 takes every size up to 8191. V2 also needs at least 5 pages and refuses a remainder of 3
// after division by 130: 133, 263 and 393 fail, while 392 and 394 pass.
bool isAcceptedSize(unsigned pages) {
    return pages <= 8191 && (isV1() || (pages >= 5 && (pages < 133 || pages % 130 != 3)));
}

TEST(FormatSizes, ThoseAcceptedMountAndCheckClean) {
    // The runs and single sizes lie around the limits, so some are refused by V2. Those are
    // skipped here and sampled by the next test.
    for (const unsigned pages : join(
             {run(1, 20), run(127, 136), run(256, 266), Words{392, 394, 1024, 4087, 8062, 8190}})) {
        if (!isAcceptedSize(pages)) continue;
        SCOPED_TRACE(pages);
        MemoryFileSystem fs(setupOf(pages));
        ASSERT_EQ(fs.format(), Result::Ok);
        ASSERT_EQ(fs.reboot(), Result::Ok);
        EXPECT_EQ(fs.check(), Finding::Consistent);
        EXPECT_TRUE(fs.driver().getPartitionChecker().verify(fs.partition()));
    }
}

TEST(FormatSizes, TheOthersAreRefusedWithNothingWritten) {
    // For V1 only 8192 gets past the skip below. For V2 all six do: 1 and 4 are too small, 133,
    // 263 and 4033 leave 3 after division by 130, and 8192 is too large.
    for (const unsigned pages : {1, 4, 133, 263, 4033, 8192}) {
        if (isAcceptedSize(pages)) continue;
        SCOPED_TRACE(pages);
        MemoryFileSystem fs(setupOf(pages));
        const ByteVector before = fs.flash().memory();
        EXPECT_EQ(fs.driver().format(fs.partition()), Result::OutOfRange);
        EXPECT_EQ(fs.partition().lastError(), Result::OutOfRange);
        EXPECT_EQ(fs.partition().fileSystem(), &fs.driver());
        // Sectors still waiting in the disk's cache would not show in the flash, so they are
        // flushed before the comparison.
        EXPECT_EQ(fs.rig().disk().flushSectors(), Result::Ok);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole flash.
        EXPECT_TRUE(fs.flash().memory() == before);
    }
}

// Runs on a partition of 60 pages, a size both versions accept, which is formatted and mounted
// anew for each test.
class V1AndV2 : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fs.formatAndMount(), Result::Ok); }

    // Returns a copy of the flash with pending sectors included, so two calls can be compared to
    // show that nothing was written in between.
    ByteVector flushedFlash() {
        EXPECT_EQ(fs.rig().disk().flushSectors(), Result::Ok);
        return fs.flash().memory();
    }

    MemoryFileSystem fs{setupOf(60)};
};

TEST_F(V1AndV2, FormatStartsAfreshOverAUsedPartitionButNotOverAMountedOne) {
    // This is a copy. The descriptor itself changes with the writes below.
    const CKPartitionDescriptor fresh = *fs.partition().descriptor();
    ASSERT_EQ(fs.create("AB:f"), Result::Ok);
    ASSERT_EQ(fs.write("AB:f", 0, support::randomBytes(500, 1)), Result::Ok);
    EXPECT_EQ(fs.driver().format(fs.partition()), Result::Busy);

    ASSERT_EQ(fs.unmount(), Result::Ok);
    // With a page that no longer passes its check, the format has to succeed without relying on
    // the old content.
    fs.spoilChecksum(0);
    ASSERT_EQ(fs.formatAndMount(), Result::Ok);
    EXPECT_EQ(*fs.partition().descriptor(), fresh);
    // In a partition of 60 pages, the expected V2 file system covers 56.
    expectStored(fs, emptyFileSystem(isV1() ? 60 : 56));
}

TEST_F(V1AndV2, WhatTheyCannotDoIsRefusedAndChangesNothing) {
    ASSERT_EQ(fs.create("AB:d", EntryKind::Directory), Result::Ok);
    ASSERT_EQ(fs.create("AB:f"), Result::Ok);
    CKDiskFile file;
    ASSERT_EQ(fs.open(file, "AB:f", OpenMode::Write), Result::Ok);
    // Taken after the setup and the open, so that only what the refused calls write could make a
    // difference.
    const ByteVector before = flushedFlash();

    IKFileSystem& driver = fs.driver();
    EXPECT_EQ(driver.remove(fs.partition(), "AB:d"), Result::NotSupported);
    // The versions differ here: V1 records the refusal as its last error, while V2 still reports
    // Ok.
    EXPECT_EQ(driver.lastError(), isV1() ? Result::NotSupported : Result::Ok);
    EXPECT_EQ(driver.rename(fs.partition(), file, "g"), Result::NotSupported);
    EXPECT_EQ(driver.exchangeNames(fs.partition(), file, file), Result::NotSupported);
    EXPECT_EQ(driver.writeChunks(fs.partition(), file, {}), Result::MediumError);
    // The first name has 17 characters, and the others contain a second colon, at the start, in a
    // deeper component or at the end.
    for (const char* path : {"AB:seventeen_letters", "AB:d:x", "AB:d/x:y", "AB:ab:c", "AB:d:"}) {
        EXPECT_EQ(fs.create(path), Result::InvalidArgument) << path;
    }
    // No such file exists, so the answer shows that the path is rejected before the lookup could
    // report it as missing.
    EXPECT_EQ(driver.open(fs.partition(), "AB:ab:c", OpenMode::Read).error(),
              Result::InvalidArgument);
    EXPECT_TRUE(flushedFlash() == before);
}

TEST_F(V1AndV2, AnEntrysNeighboursAreFoundInItsOwnDirectory) {
    ASSERT_EQ(fs.create("AB:d", EntryKind::Directory), Result::Ok);
    for (const char* path : {"AB:d/a", "AB:x", "AB:d/b", "AB:d/c"}) {
        ASSERT_EQ(fs.create(path), Result::Ok);
    }
    auto& driver = static_cast<FlashFileSystem&>(fs.driver());

    // The entries stand in slots 1 to 5 of the root's page.
    const struct {
        // For a first child, previous is its directory: d/a in slot 2 gives 1, the slot of d, and
        // d itself gives 0, the root. A next of 0 means that no sibling follows. The files of d
        // and of the root are created in turns, so neighbours in a directory are not neighbours in
        // the page: d in slot 1 is followed by x in slot 3.
        std::uint16_t entry, previous, next;
    } cases[] = {{1, 0, 3}, {3, 1, 0}, {2, 1, 4}, {4, 2, 5}, {5, 4, 0}};
    for (const auto& test : cases) {
        const auto found = driver.findPreviousSibling(fs.partition(), Reference(test.entry));
        ASSERT_EQ(found.error(), Result::Ok) << test.entry;
        EXPECT_EQ(found->previous.value(), test.previous) << test.entry;
        EXPECT_EQ(found->next.value(), test.next) << test.entry;
    }
    // The root has no siblings, slot 6 is the first one unused, and page 40 holds no entry of this
    // tree. All three are reported as damage.
    for (const Reference stranger : {kRootReference, makeAddress(0, 6), makeAddress(40)}) {
        EXPECT_EQ(driver.findPreviousSibling(fs.partition(), stranger).error(), Result::Damaged);
    }
}

TEST_F(V1AndV2, EachOfTheEightListEndsIsCompared) {
    using D = CKPartitionDescriptor;
    auto& checker = static_cast<PartitionChecker&>(fs.driver().getPartitionChecker());
    D changed;
    CKPartition twin(&fs.rig().disk(), nullptr);
    // The twin keeps pointing at this descriptor, so each change made to it in the loop is seen
    // without setting it again.
    twin.setDescriptor(&changed);

    // listEndsMatch compares with what is saved here, whereas sameListEnds compares two partitions
    // directly. Both are tried on every end.
    checker.saveListEnds(fs.partition());
    for (Reference D::*end : {&D::freeHead, &D::freeTail, &D::dataHead, &D::dataTail,
                              &D::directoryHead, &D::directoryTail, &D::indexHead, &D::indexTail}) {
        changed = *fs.partition().descriptor();
        // The sequence number is not a list end, so a difference in it must not count.
        ++changed.sequence;
        EXPECT_TRUE(checker.listEndsMatch(twin));
        EXPECT_TRUE(checker.sameListEnds(twin, fs.partition()));
        // One end is changed at a time, from a fresh copy, so a comparison that left out any of
        // the eight would fail on its turn.
        changed.*end = makeAddress(7);
        EXPECT_FALSE(checker.listEndsMatch(twin));
        EXPECT_FALSE(checker.sameListEnds(twin, fs.partition()));
    }

    ASSERT_EQ(fs.check(), Finding::Consistent);
    // A check does not preserve the saved ends, so they have to be saved again before they are
    // compared after it.
    EXPECT_FALSE(checker.listEndsMatch(fs.partition()));
}

TEST(DamagedListHead, StopsAnAllocationAndSparesThePageItNames) {
    using D = CKPartitionDescriptor;
    // In each pair the first head is overwritten with the second. With the first pair, an
    // allocation that trusted the free head would take the first data page.
    const std::pair<Reference D::*, Reference D::*> mistakenFor[] = {
        {&D::freeHead, &D::dataHead}, {&D::indexHead, &D::dataHead}, {&D::dataHead, &D::indexHead}};
    const ByteVector data = support::randomBytes(256, 1);
    for (const auto& [damaged, other] : mistakenFor) {
        MemoryFileSystem fs(setupOf(60));
        ASSERT_EQ(fs.formatAndMount(), Result::Ok);
        ASSERT_EQ(fs.create("AB:empty"), Result::Ok);
        ASSERT_EQ(fs.create("AB:kept"), Result::Ok);
        ASSERT_EQ(fs.write("AB:kept", 0, data), Result::Ok);
        ASSERT_EQ(fs.remount(), Result::Ok);

        // A page that has just been allocated lies where its number says.
        D& descriptor = *fs.partition().descriptor();
        const PageNumber named = (descriptor.*other).page();
        // Copied before the damage, to be compared with the flash after the refused write.
        const ByteVector before = support::copyOf(fs.storedPage(named));
        // Only the descriptor in memory is changed, so this has to come after the remount.
        descriptor.*damaged = descriptor.*other;
        EXPECT_EQ(fs.write("AB:empty", 0, data), Result::Damaged);
        expectStored(fs, {{named, before}});
    }
}

}  // namespace

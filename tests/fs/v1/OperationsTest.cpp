/*
 * Runs the V1 driver on small partitions in memory and checks which code it answers, and what it
 * leaves behind, when a page is damaged, a transfer fails or the cache is too small. Most tests
 * build a known layout, disturb it, make one change, undo the disturbance, and then hold the
 * checker's finding and the file contents against what was there before. The page numbers they
 * name follow from the order in which files are created and written after a format, so the
 * preparing steps cannot be reordered freely. Tests that fail one transfer at a time rebuild the
 * partition for each try.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "fs/ExpectedPages.h"
#include "fs/v1/CKFileSystemDataFlashV1.h"
#include "fs/v1/V1Volume.h"
#include "volume/CKDOS.h"

namespace {

using namespace VTR;
using namespace expected;
using support::MemoryDisk;
using support::MemoryFileSystem;
using support::randomBytes;

// One file of 24 units, in slot 1: its index entries on page 1, its data on pages 2 to 4.
class V1File : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(fs.formatAndMount(), Result::Ok);
        ASSERT_EQ(fs.create("AB:f"), Result::Ok);
        ASSERT_EQ(fs.write("AB:f", 0, data), Result::Ok);
    }

    // Writes at the handle's position, so calls in a row continue one another, whereas fs.write()
    // is given an offset.
    Result write(ConstBytes bytes) { return driver.write(fs.partition(), file, bytes); }

    // The order of these members matters: driver is a reference taken from fs, and file is
    // destroyed before the file system that it was opened on.
    MemoryFileSystem fs{setupOf(300)};
    CKFileSystemDataFlashV1& driver = static_cast<CKFileSystemDataFlashV1&>(fs.driver());
    ByteVector data = randomBytes(768, 1);
    CKDiskFile file;
};

TEST_F(V1File, AWriteThatEndsWithAUnitIsContinuedInTheNext) {
    ASSERT_EQ(fs.open(file, "AB:f", OpenMode::Write), Result::Ok);
    const ByteVector fresh = randomBytes(800, 2);
    std::size_t done = 0;
    // The ends fall on unit borders: after one and two units, at 384 where the first index entry
    // is full with twelve, one unit into the second, at the old end of the file, and one unit past
    // it. Each write thus starts exactly where the one before has filled a unit.
    for (const std::size_t end : {32, 64, 384, 416, 768, 800}) {
        ASSERT_EQ(write(std::span(fresh).subspan(done, end - done)), Result::Ok) << end;
        done = end;
    }
    ASSERT_EQ(file.close(), Result::Ok);
    EXPECT_EQ(fs.read("AB:f").valueOr({}), fresh);
}

TEST_F(V1File, AWriteAfterASeekToTheEndOfAUnitAppends) {
    // At 768 and 384 bytes the last index entry is full, so the append needs a new one; at 64 the
    // entry has room left. The sizes fall, so each round can cut the file that the round before
    // has left, and data is cut and extended in step with it.
    for (const std::uint32_t size : {768, 384, 64}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(fs.truncate("AB:f", size), Result::Ok);
        ASSERT_EQ(fs.write("AB:f", size, ByteVector(40, 7)), Result::Ok);
        data.resize(size);
        data.resize(size + 40, 7);

        ASSERT_EQ(fs.remount(), Result::Ok);
        EXPECT_EQ(fs.read("AB:f").valueOr({}), data);
        EXPECT_EQ(fs.check(), Finding::Consistent);
    }
}

TEST_F(V1File, RequestsBeyondSixteenBitsAreServedWhole) {
    // Cut to sixteen bits, these lengths would be 0 and 4465. The larger one takes 274 data pages
    // of the 300, so it also comes near to filling the partition.
    for (const std::size_t length : {65536, 70001}) {
        data = randomBytes(length, length);
        ASSERT_EQ(fs.write("AB:f", 0, data), Result::Ok);
        EXPECT_TRUE(fs.read("AB:f").valueOr({}) == data) << length;
    }
}

TEST_F(V1File, ChangesNeedAWritableAndConsistentPartition) {
    // Both refusals come from the partition's state and not from the flash: the first round mounts
    // it read-only, the second mounts it writable and then records an error on it. Reading has to
    // go on working in both. Creating a file answers InvalidArgument either way, not the code of
    // the refusal.
    for (const Result refusal : {Result::NotWritable, Result::Damaged}) {
        ASSERT_EQ(fs.unmount(), Result::Ok);
        ASSERT_EQ(fs.mount(refusal != Result::NotWritable), Result::Ok);
        ASSERT_EQ(fs.open(file, "AB:f", OpenMode::Read), Result::Ok);
        if (refusal == Result::Damaged) fs.partition().setLastError(Result::Damaged);

        EXPECT_EQ(write(ByteVector(10)), refusal);
        EXPECT_EQ(driver.truncate(fs.partition(), file, 0), refusal);
        EXPECT_EQ(fs.create("AB:g"), Result::InvalidArgument);
        ASSERT_EQ(file.close(), Result::Ok);
        EXPECT_EQ(fs.read("AB:f").valueOr({}), data);
    }
}

TEST_F(V1File, EachOperationHasItsOwnCodeForAPageThatFailsItsChecksum) {
    ASSERT_EQ(fs.open(file, "AB:f", OpenMode::Write), Result::Ok);
    // Page 2 holds the file's first units, so the read, the write and the truncation all meet the
    // same bad page. The partition records CheckFailed as the cause, while the driver answers with
    // a code for each operation.
    fs.spoilChecksum(2);
    EXPECT_EQ(driver.read(fs.partition(), file, data).result, Result::Damaged);
    EXPECT_EQ(write(data), Result::MediumError);
    EXPECT_EQ(driver.lastError(), Result::MediumError);
    EXPECT_EQ(fs.partition().lastError(), Result::CheckFailed);
    EXPECT_EQ(driver.truncate(fs.partition(), file, 0), Result::OutOfMemory);
}

// A file of 736 bytes has its entry on page 0, its two index entries on page 1, and its next unit
// comes from the data list's head, page 4, which it fills: page 4 then moves from before page 2 to
// behind page 3, the tail. At 768 bytes the next unit opens a new index entry, on page 1 as well,
// and takes page 5 from the free list, whose next page is 6. An empty file takes page 1 from the
// free list for its first index entry, and page 2 for its first unit.
//
// The file's entry and its last index entry hand on the partition's code; a page that an
// allocation meets answers the allocation's own.
TEST(V1Append, ADamagedPageGivesItsOwnCodeAndWhatWasTakenIsGivenBack) {
    using Damage = void (*)(MemoryFileSystem&, unsigned);
    const Damage spoilChecksum = [](MemoryFileSystem& fs, unsigned page) {
        fs.spoilChecksum(page);
    };
    // Changes the type in the low byte and keeps the slot bitmap in the high one. The cases expect
    // InvalidArgument and not CheckFailed, so here the page is refused for its type and not for
    // its checksum.
    const Damage retype = [](MemoryFileSystem& fs, unsigned page) {
        storeWord(fs, page, 0, (storedWord(fs, page, 0) & 0xFF00) | kFree);
    };
    // Transfers name device pages, so the partition's first page is added. The number is captured
    // by value because the hook outlives this call; it stays in force until stopFailing().
    const Damage makeUnreadable = [](MemoryFileSystem& fs, unsigned page) {
        const unsigned onDevice = fs.partition().descriptor()->firstPage + page;
        fs.flash().failWhen([onDevice](const support::MemoryFlash::Transfer& transfer) {
            return transfer.operation == support::MemoryFlash::Operation::Read &&
                   transfer.page == onDevice;
        });
    };
    // The size selects the path. 736 bytes are 23 units, which leave one place in the second index
    // entry; 768 are 24 units and fill both entries; 0 has no index entry yet.
    const struct {
        const char* what;
        std::uint32_t size;
        unsigned page;
        Damage damage;
        Result code;
    } cases[] = {
        {"the last index entry fails its checksum", 736, 1, spoilChecksum, Result::CheckFailed},
        {"the last index entry's page is free", 736, 1, retype, Result::InvalidArgument},
        {"the last index entry's page is free at a new index entry", 768, 1, retype,
         Result::InvalidArgument},
        {"the last index entry cannot be read", 736, 1, makeUnreadable, Result::MediumError},
        {"the page of a new index entry fails its checksum", 768, 1, spoilChecksum,
         Result::CheckFailed},
        {"the data list's head fails its checksum", 736, 4, spoilChecksum, Result::MediumError},
        {"the entry of an empty file fails its checksum", 0, 0, spoilChecksum, Result::CheckFailed},
        {"the data page behind the head fails its checksum", 736, 2, spoilChecksum,
         Result::MediumError},
        {"the data list's tail fails its checksum", 736, 3, spoilChecksum, Result::MediumError},
        {"the free page behind the free list's head fails its checksum", 768, 6, spoilChecksum,
         Result::MediumError},
        {"the free page behind the head fails its checksum for a first index entry", 0, 2,
         spoilChecksum, Result::MediumError},
        {"the file's entry fails its checksum", 736, 0, spoilChecksum, Result::CheckFailed},
        {"the file's entry fails its checksum at a new index entry", 768, 0, spoilChecksum,
         Result::CheckFailed},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        MemoryFileSystem fs(setupOf(300));
        ASSERT_EQ(fs.formatAndMount(), Result::Ok);
        ASSERT_EQ(fs.create("AB:f"), Result::Ok);
        const ByteVector data = randomBytes(test.size, 1);
        if (!data.empty()) {
            ASSERT_EQ(fs.write("AB:f", 0, data), Result::Ok);
        }
        const unsigned usedBefore = fs.partition().descriptor()->usedEighths;

        CKDiskFile file;
        ASSERT_EQ(MemoryFileSystem::open(file, "AB:f", OpenMode::Write), Result::Ok);
        ASSERT_EQ(file.seek(0, SeekOrigin::End), Result::Ok);
        ByteVector sound;
        // The bytes are kept after the file has been opened and sought to its end, so only the
        // write below meets the damage.
        fs.editStoredPage(test.page, [&](PageBytes page) { sound = support::copyOf(page); });
        test.damage(fs, test.page);
        // 40 bytes need two units, one of 32 bytes and one for the remaining 8. From 736 bytes the
        // first goes into the last place of the second index entry and the next opens a third
        // entry, so a failure can come after something has already been taken.
        EXPECT_EQ(fs.driver().write(fs.partition(), file, ByteVector(40, 7)), test.code);
        ASSERT_EQ(file.close(), Result::Ok);

        fs.flash().stopFailing();
        // The page gets back the bytes it had before the write. The other pages fit them, and the
        // used count is the old one, only if the failed write has returned what it took. The same
        // write must then succeed.
        fs.editStoredPage(test.page,
                          [&](PageBytes page) { std::ranges::copy(sound, page.begin()); });
        EXPECT_EQ(fs.partition().descriptor()->usedEighths, usedBefore);
        EXPECT_EQ(fs.check(), Finding::Consistent);
        EXPECT_EQ(fs.read("AB:f").valueOr({}), data);
        EXPECT_EQ(fs.write("AB:f", test.size, ByteVector(40, 7)), Result::Ok);
        EXPECT_EQ(fs.check(), Finding::Consistent);
    }
}

// At 768 bytes the data list runs 2, 3, 4, all full. The last unit, on page 4, takes its page back
// to the head: between page 3, which is to end the list, and page 2, which is to follow it. That is
// the first release of a truncation by one unit, and of one to nothing.
TEST(V1Truncate, ADamagedNeighbourOfAPageToMoveRefusesItAndLosesNothing) {
    for (const auto& [neighbour, newSize] :
         {std::pair{2U, 736U}, std::pair{3U, 736U}, std::pair{2U, 0U}, std::pair{3U, 0U}}) {
        SCOPED_TRACE(testing::Message() << "page " << neighbour << ", to " << newSize);
        MemoryFileSystem fs(setupOf(300));
        ASSERT_EQ(fs.formatAndMount(), Result::Ok);
        ASSERT_EQ(fs.create("AB:f"), Result::Ok);
        const ByteVector data = randomBytes(768, 1);
        ASSERT_EQ(fs.write("AB:f", 0, data), Result::Ok);
        const unsigned usedBefore = fs.partition().descriptor()->usedEighths;
        ByteVector sound;
        fs.editStoredPage(neighbour, [&](PageBytes page) { sound = support::copyOf(page); });
        fs.spoilChecksum(neighbour);

        // The entry and the index entries lie on pages 0 and 1 and still read, so the damage is
        // met among the data pages. The answer is the truncation's own OutOfMemory and not the
        // checksum's code.
        EXPECT_EQ(fs.truncate("AB:f", newSize), Result::OutOfMemory);
        fs.editStoredPage(neighbour,
                          [&](PageBytes page) { std::ranges::copy(sound, page.begin()); });
        EXPECT_EQ(fs.partition().descriptor()->usedEighths, usedBefore);
        EXPECT_EQ(fs.check(), Finding::Consistent);
        EXPECT_EQ(fs.read("AB:f").valueOr({}), data);
        EXPECT_EQ(fs.truncate("AB:f", newSize), Result::Ok);
        EXPECT_EQ(fs.check(), Finding::Consistent);
    }
}

// Truncations of a file of 768 bytes, whose entry is on page 0, its two index entries on page 1
// and its 24 units on pages 2 to 4: within its last unit, by one unit, by all twelve units of its
// second index entry, and to nothing.
const std::uint32_t kShorterSizes[] = {750, 736, 400, 384, 0};

// Expects a file system that is not yet formatted. The file has to be the first one created, since
// the tests rely on its entry being on page 0 and its index entries on page 1.
Result createFileOf(MemoryFileSystem& fs, const ByteVector& data) {
    RETURN_IF_FAILED(fs.formatAndMount());
    RETURN_IF_FAILED(fs.create("AB:f"));
    return fs.write("AB:f", 0, data);
}

// Whatever size a failed truncation has left, the file reads as the start of what it held and
// shares no slot with a file that grows behind it into what was given back.
void expectNoSlotShared(MemoryFileSystem& fs, const ByteVector& data, std::uint32_t newSize) {
    // The size is bounded before the comparison, because std::equal reads as many bytes of data as
    // the file has left.
    const auto left = fs.read("AB:f");
    ASSERT_EQ(left.error(), Result::Ok);
    ASSERT_GE(left->size(), newSize);
    ASSERT_LE(left->size(), data.size());
    EXPECT_TRUE(std::equal(left->begin(), left->end(), data.begin()));
    EXPECT_EQ(fs.check(), Finding::Consistent);

    // 1000 bytes take 32 units, more than the 24 that the first file ever had, so the new file
    // reaches beyond a few returned slots.
    const ByteVector other = randomBytes(1000, 2);
    ASSERT_EQ(fs.create("AB:g"), Result::Ok);
    ASSERT_EQ(fs.write("AB:g", 0, other), Result::Ok);
    EXPECT_EQ(fs.read("AB:f").valueOr({}), *left);
    EXPECT_EQ(fs.read("AB:g").valueOr({}), other);

    // Finishes the truncation that failed. If the two files shared a slot, releasing it here would
    // show in the other file or in the checker's finding.
    ASSERT_EQ(fs.truncate("AB:f", newSize), Result::Ok);
    EXPECT_EQ(fs.read("AB:f").valueOr({}), ByteVector(data.begin(), data.begin() + newSize));
    EXPECT_EQ(fs.read("AB:g").valueOr({}), other);
    EXPECT_EQ(fs.check(), Finding::Consistent);
}

// An entry that fails its checksum answers that, and one that cannot be read at all answers as any
// other page that a truncation cannot read.
TEST(V1Truncate, AnEntryThatDoesNotReadIsFoundBeforeAnythingChanges) {
    using Damage = void (*)(MemoryFileSystem&);
    const Damage spoilChecksum = [](MemoryFileSystem& fs) { fs.spoilChecksum(0); };
    const Damage makeUnreadable = [](MemoryFileSystem& fs) {
        // The entry is on the partition's first page, so no page number is added. Programs to that
        // page still pass.
        const unsigned onDevice = fs.partition().descriptor()->firstPage;
        fs.flash().failWhen([onDevice](const support::MemoryFlash::Transfer& transfer) {
            return !transfer.programs() && transfer.page == onDevice;
        });
    };
    const struct {
        const char* what;
        Damage damage;
        Result code;
    } cases[] = {
        {"fails its checksum", spoilChecksum, Result::CheckFailed},
        {"cannot be read", makeUnreadable, Result::OutOfMemory},
    };
    for (const auto& test : cases) {
        for (const std::uint32_t newSize : kShorterSizes) {
            SCOPED_TRACE(testing::Message() << "the entry " << test.what << ", to " << newSize);
            MemoryFileSystem fs(setupOf(300));
            const ByteVector data = randomBytes(768, 1);
            ASSERT_EQ(createFileOf(fs, data), Result::Ok);
            const unsigned usedBefore = fs.partition().descriptor()->usedEighths;
            CKDiskFile file;
            // The handle is opened while the entry is sound, so it is the truncation and not the
            // opening that meets the damage. The handle must then keep its size of 768, since
            // nothing has been released.
            ASSERT_EQ(MemoryFileSystem::open(file, "AB:f", OpenMode::Write), Result::Ok);
            ByteVector sound;
            fs.editStoredPage(0, [&](PageBytes page) { sound = support::copyOf(page); });

            test.damage(fs);
            EXPECT_EQ(fs.driver().truncate(fs.partition(), file, newSize), test.code);
            EXPECT_EQ(file.size(), data.size());
            fs.flash().stopFailing();
            ASSERT_EQ(file.close(), Result::Ok);
            fs.editStoredPage(0, [&](PageBytes page) { std::ranges::copy(sound, page.begin()); });
            EXPECT_EQ(fs.partition().descriptor()->usedEighths, usedBefore);
            EXPECT_EQ(fs.read("AB:f").valueOr({}), data);
            expectNoSlotShared(fs, data, newSize);
        }
    }
}

// With five page buffers, and the pages of another file read last, nearly every page that the
// truncation reads takes the place of another, which may have to be written back first.
TEST(V1Truncate, ATransferThatFailsOnTheWaySharesNoSlot) {
    // 750 bytes is left out: it still needs 24 units, so that truncation releases none.
    for (const std::uint32_t newSize : {736U, 400U, 384U, 0U}) {
        // Each round fails one transfer, the next in turn, on a newly built partition. The loop
        // ends by itself: if the truncation makes 12 transfers, numbers 0 to 11 fail in turn, and
        // round 12 sees 12 transfers with none failed.
        for (std::size_t failing = 0;; ++failing) {
            SCOPED_TRACE(testing::Message() << newSize << " bytes, transfer " << failing);
            support::FileSystemSetup setup = setupOf(300);
            setup.buffers = 5;
            MemoryFileSystem fs(setup);
            const ByteVector data = randomBytes(768, 1);
            ASSERT_EQ(createFileOf(fs, data), Result::Ok);
            // 1500 bytes take 47 units on six pages, one more than there are buffers, so little of
            // the first file can still be in the cache.
            const ByteVector another = randomBytes(1500, 3);
            ASSERT_EQ(fs.create("AB:h"), Result::Ok);
            ASSERT_EQ(fs.write("AB:h", 0, another), Result::Ok);
            CKDiskFile file;
            ASSERT_EQ(MemoryFileSystem::open(file, "AB:f", OpenMode::Write), Result::Ok);

            std::size_t seen = 0;
            fs.flash().failWhen(
                [&](const support::MemoryFlash::Transfer&) { return seen++ == failing; });
            const Result truncated = fs.driver().truncate(fs.partition(), file, newSize);
            fs.flash().stopFailing();
            ASSERT_EQ(file.close(), Result::Ok);
            if (seen <= failing) {
                EXPECT_EQ(truncated, Result::Ok);
                EXPECT_EQ(fs.read("AB:f").valueOr({}),
                          ByteVector(data.begin(), data.begin() + newSize));
                // Guards the test itself: at least nine transfers must have failed in turn. With a
                // cache that held everything, the loop would end early and prove little.
                EXPECT_GT(failing, 8U);
                break;
            }
            EXPECT_NE(truncated, Result::Ok);
            expectNoSlotShared(fs, data, newSize);
            EXPECT_EQ(fs.read("AB:h").valueOr({}), another);
            if (testing::Test::HasFailure()) return;
        }
    }
}

// Emptying a file lets go of its whole chain in its entry first, so whatever a failure leaves of
// the chain, the entry stores no bytes, and the open handle must not tell of more.
TEST(V1Truncate, AFailedEmptyingLeavesTheHandleWithTheSizeThatTheEntryStores) {
    // 768 bytes fill two index entries; 390 bytes are 13 units, so the second entry holds just
    // one.
    for (const std::uint32_t size : {768U, 390U}) {
        for (std::size_t failing = 0;; ++failing) {
            SCOPED_TRACE(testing::Message() << size << " bytes, transfer " << failing);
            support::FileSystemSetup setup = setupOf(300);
            setup.buffers = kMinimumPageBuffers;
            MemoryFileSystem fs(setup);
            ASSERT_EQ(createFileOf(fs, randomBytes(size, 1)), Result::Ok);
            ASSERT_EQ(fs.create("AB:h"), Result::Ok);
            ASSERT_EQ(fs.write("AB:h", 0, randomBytes(1500, 3)), Result::Ok);
            CKDiskFile file;
            ASSERT_EQ(MemoryFileSystem::open(file, "AB:f", OpenMode::Write), Result::Ok);

            std::size_t seen = 0;
            fs.flash().failWhen(
                [&](const support::MemoryFlash::Transfer&) { return seen++ == failing; });
            const Result truncated = fs.driver().truncate(fs.partition(), file, 0);
            fs.flash().stopFailing();
            // Taken before the handle is closed. The size to compare it with comes from a new
            // mount, so it is the one stored on the flash.
            const std::uint32_t handleSize = file.size();
            ASSERT_EQ(file.close(), Result::Ok);
            ASSERT_EQ(fs.remount(), Result::Ok);
            EXPECT_EQ(handleSize, fs.read("AB:f").valueOr({}).size()) << truncated;
            // Comes after the comparison, so the round in which nothing fails is checked too:
            // handle and entry must then both tell of 0 bytes.
            if (seen <= failing) break;
            if (testing::Test::HasFailure()) return;
        }
    }
}

TEST_F(V1File, TheChainCheckTellsAnUnreadablePageFromAWrongOne) {
    ASSERT_EQ(fs.open(file, "AB:f", OpenMode::Read), Result::Ok);
    ASSERT_EQ(file.seek(400, SeekOrigin::Start), Result::Ok);
    // The check follows the whole chain through the handle and has to leave its position where it
    // was.
    EXPECT_EQ(driver.verifyFileChain(fs.partition(), file), Result::Ok);
    EXPECT_EQ(file.position().position, 400U);

    // These are the pages that the file uses: its entry on 0, its index entries on 1, its data on
    // 2 to 4.
    for (const unsigned number : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(number);
        fs.spoilChecksum(number);
        EXPECT_EQ(driver.verifyFileChain(fs.partition(), file), Result::MediumError);

        const unsigned bitmapAndType = storedWord(fs, number, 0);
        // Storing a word also makes the checksum fit again, as the next code shows:
        // InvalidArgument for a wrong type, no longer MediumError. Putting the old word back
        // therefore leaves the page whole for the next round.
        storeWord(fs, number, 0, kFree);
        EXPECT_EQ(driver.verifyFileChain(fs.partition(), file), Result::InvalidArgument);
        storeWord(fs, number, 0, bitmapAndType);
    }
}

TEST_F(V1File, TheChainCheckNeedsAFileWhoseEntryReads) {
    CKDiskFile root;
    ASSERT_EQ(fs.open(root, "AB:", OpenMode::Read), Result::Ok);
    EXPECT_EQ(driver.verifyFileChain(fs.partition(), root), Result::WrongKind);

    // An empty file has no chain and passes, but its entry on page 0 is still read, so spoiling
    // that page is noticed.
    ASSERT_EQ(fs.truncate("AB:f", 0), Result::Ok);
    ASSERT_EQ(fs.open(file, "AB:f", OpenMode::Read), Result::Ok);
    EXPECT_EQ(driver.verifyFileChain(fs.partition(), file), Result::Ok);
    fs.spoilChecksum(0);
    EXPECT_EQ(driver.verifyFileChain(fs.partition(), file), Result::MediumError);
}

TEST_F(V1File, OnlyADirectoryGrowsAndIsStampedWithoutCountingAChange) {
    ASSERT_EQ(fs.open(file, "AB:f", OpenMode::Read), Result::Ok);
    EXPECT_EQ(driver.growEntrySize(fs.partition(), *file.node(), 64), Result::Damaged);
    EXPECT_EQ(file.size(), 768U);

    // The root lists one file and so stores 32 bytes; 64 more make 96. The node in memory and the
    // stored entry must both show it. The bitmap 0x03 marks slots 0 and 1, the root's own entry
    // and the file's.
    CKDirectoryNode& root = *fs.partition().root();
    EXPECT_EQ(driver.growEntrySize(fs.partition(), root, 64), Result::Ok);
    EXPECT_EQ(root.info().size(), 96U);
    const ByteVector entries =
        join({rootEntry(2, ref(0, 1), 96),
              directoryEntry({.name = "f", .sequence = 2, .firstChild = ref(1), .size = 768})});
    expectStored(fs, {{0, page({0x03, kDirectory}, entries)}});
}

TEST_F(V1File, APageOfThePartitionStartsWithItsRootReferenceAsBothLinks) {
    fs.partition().descriptor()->rootRef = Reference(0x1234);
    PageImage image;
    // The fill shows what the method writes: bytes 0 to 5 become an empty bitmap, the type and the
    // two links, and the 256 bytes of content become zero. Bytes 6 and 7 keep 0xEE, so they are
    // not its business.
    image.fill(0xEE);
    driver.initPageOfPartition(fs.partition(), image, PageType::Index);
    EXPECT_EQ(support::copyOf(image),
              join({ByteVector{0, 1, 0x12, 0x34, 0x12, 0x34, 0xEE, 0xEE}, ByteVector(256)}));
}

TEST(V1Copy, TakesEveryPageAndTheFlagsToAPartitionThatHasRoom) {
    MemoryFileSystem fs(setupOf(150, 64));
    ASSERT_EQ(fs.formatAndMount(), Result::Ok);
    ASSERT_EQ(fs.create("AB:f"), Result::Ok);
    ASSERT_EQ(fs.write("AB:f", 0, randomBytes(3000, 1)), Result::Ok);
    ASSERT_EQ(fs.unmount(), Result::Ok);
    // A copy, since the partition table is replaced next and the flags are compared with these
    // afterwards.
    const CKPartitionDescriptor source = *fs.partition().descriptor();
    // The source has 150 pages. C, from 208 to 357, has just as many; D, from 408 to 556, has 149
    // and is one page short.
    ASSERT_EQ(fs.rig().setPartitions({source, MemoryDisk::partition(kFileSystemV1, 'C', 208, 357),
                                      MemoryDisk::partition(kFileSystemV1, 'D', 408, 556)}),
              Result::Ok);
    CKPartition& roomy = *fs.rig().disk().findPartitionById('C');
    CKPartition& small = *fs.rig().disk().findPartitionById('D');

    Pages pages;
    // Numbers count from the source's first page, so C begins at 200 and D at 400. D's pages are
    // expected erased: the refused copy must not have begun to write.
    for (const unsigned number : run(0, 149)) {
        pages[number] = pages[200 + number] = support::copyOf(fs.storedPage(number));
        pages[400 + number] = ByteVector(264, 0xFF);
    }
    EXPECT_EQ(CKPartitionCheckerV1::copyPartition(small, fs.partition()), Result::OutOfRange);
    EXPECT_EQ(CKPartitionCheckerV1::copyPartition(roomy, fs.partition()), Result::Ok);
    expectStored(fs, pages);
    EXPECT_EQ(roomy.descriptor()->flags, source.flags);
    EXPECT_FALSE(small.isFormatted());

    // The last page of the source, so a copy that answers CheckFailed has looked at the checksums
    // to the very end.
    fs.spoilChecksum(149);
    EXPECT_EQ(CKPartitionCheckerV1::copyPartition(roomy, fs.partition()), Result::CheckFailed);
    EXPECT_EQ(fs.partition().lastError(), Result::CheckFailed);
}

// A directory's stored size counts 32 bytes for every entry that it lists, also below it.
void expectSizesAgree(MemoryFileSystem& fs, const std::string& directory, std::uint32_t size) {
    // For the directories that entriesOnManyPages makes, the root lists "d" and 30 files, 31
    // entries or 992 bytes, and "d" lists 30, or 960 bytes. A subdirectory's size comes from its
    // entry in the listing.
    const auto entries = fs.list(directory);
    ASSERT_EQ(entries.error(), Result::Ok) << directory;
    EXPECT_EQ(size, entries->size() * kSlotBytes) << directory;
    for (const CKObjectInfo& info : *entries) {
        if (info.kind() == EntryKind::Directory) {
            expectSizesAgree(fs, support::joinPath(directory, info.name()), info.size());
        }
    }
}

// No listing contains the root itself, so its size is taken from a handle on it.
std::uint32_t rootSize() {
    CKDiskFile root;
    CKPCErrorManager::require(!failed(MemoryFileSystem::open(root, "AB:", OpenMode::Probe)));
    const std::uint32_t size = root.size();
    CKPCErrorManager::require(!failed(root.close()));
    return size;
}

TEST(V1Cache, ACacheTooSmallForItsStepsIsRefused) {
    support::FileSystemSetup setup = setupOf(300);
    setup.buffers = kMinimumPageBuffers - 1;
    MemoryFileSystem small(setup);
    // Formatting works with one buffer too few; it is the mount that refuses, and it must leave
    // the partition unmounted.
    ASSERT_EQ(small.format(), Result::Ok);
    EXPECT_EQ(small.mount(), Result::OutOfMemory);
    EXPECT_FALSE(small.partition().isMounted());
}

// The owner of the buffers takes one back while the partition is mounted.
TEST(V1Cache, AChangeFindsTheCacheSmallerThanAtTheMountAndIsRefused) {
    support::FileSystemSetup setup = setupOf(300);
    setup.buffers = kMinimumPageBuffers;
    MemoryFileSystem fs(setup);
    ASSERT_EQ(createFileOf(fs, randomBytes(100, 1)), Result::Ok);
    const struct {
        const char* what;
        std::function<Result()> change;
    } changes[] = {
        {"create", [&] { return fs.create("AB:g"); }},
        {"write", [&] { return fs.write("AB:f", 0, ByteVector(140, 7)); }},
        {"truncate", [&] { return fs.truncate("AB:f", 10); }},
    };
    CKPageBufferList& cache = CKDOS::instance().sharedPageBuffers();
    for (const auto& test : changes) {
        SCOPED_TRACE(test.what);
        const auto before = fs.content();
        // Leaves one buffer fewer than the minimum. It goes back before the contents are compared,
        // and the same change must then succeed, which shows that the missing buffer was the sole
        // reason for the refusal.
        CKPageBuffer* taken = *cache.takeOldest();
        EXPECT_EQ(test.change(), Result::OutOfMemory);
        ASSERT_TRUE(cache.add(taken));
        EXPECT_EQ(fs.content().valueOr({}), before.valueOr({}));
        EXPECT_EQ(test.change(), Result::Ok);
    }
    EXPECT_EQ(fs.check(), Finding::Consistent);
}

// With the smallest cache, every page that a step is to rewrite is still there when it does, so a
// transfer that fails anywhere leaves every page in its list and every directory counting what it
// lists. The entries of "d" lie on more pages than the cache holds.
TEST(V1Cache, WithTheSmallestCacheAFailedTransferLeavesTheStructuresSound) {
    using Step = std::function<Result(MemoryFileSystem&)>;
    // Creating entries in the two directories by turns scatters those of "d" over about twice the
    // pages that they would fill alone.
    const Step entriesOnManyPages = [](MemoryFileSystem& fs) {
        RETURN_IF_FAILED(fs.create("AB:d", EntryKind::Directory));
        for (int entry = 0; entry < 30; ++entry) {
            RETURN_IF_FAILED(fs.create("AB:x" + std::to_string(entry)));
            RETURN_IF_FAILED(fs.create("AB:d/e" + std::to_string(entry)));
        }
        return Result::Ok;
    };
    // The second file is written last, so the pages used most recently are not those of the file
    // that the change works on.
    const Step filesAsideEachOther = [](MemoryFileSystem& fs) {
        RETURN_IF_FAILED(fs.create("AB:f"));
        RETURN_IF_FAILED(fs.write("AB:f", 0, randomBytes(768, 1)));
        RETURN_IF_FAILED(fs.create("AB:g"));
        return fs.write("AB:g", 0, randomBytes(1500, 2));
    };
    // The append starts at 768 bytes, where 24 units have filled two index entries. With units of
    // 256 bytes the same file has three data pages, and truncating it to 256 frees two of them.
    const struct {
        const char* what;
        std::uint32_t unitBytes;
        Step prepare;
        Step change;
    } cases[] = {
        {"a file created in a directory", 32, entriesOnManyPages,
         [](MemoryFileSystem& fs) { return fs.create("AB:d/new"); }},
        {"a directory created in a directory", 32, entriesOnManyPages,
         [](MemoryFileSystem& fs) { return fs.create("AB:d/new", EntryKind::Directory); }},
        {"an append that opens an index entry", 32, filesAsideEachOther,
         [](MemoryFileSystem& fs) { return fs.write("AB:f", 768, ByteVector(40, 7)); }},
        // Each unit fills its page, which goes from the tail of the full ones to the free list.
        {"a truncation that frees pages of one unit", 256, filesAsideEachOther,
         [](MemoryFileSystem& fs) { return fs.truncate("AB:f", 256); }},
    };
    for (const auto& test : cases) {
        for (std::size_t failing = 0;; ++failing) {
            SCOPED_TRACE(testing::Message() << test.what << ", transfer " << failing);
            support::FileSystemSetup setup = setupOf(300, test.unitBytes);
            setup.buffers = kMinimumPageBuffers;
            MemoryFileSystem fs(setup);
            ASSERT_EQ(fs.formatAndMount(), Result::Ok);
            ASSERT_EQ(test.prepare(fs), Result::Ok);

            std::size_t seen = 0;
            fs.flash().failWhen(
                [&](const support::MemoryFlash::Transfer&) { return seen++ == failing; });
            // A failing round does not ask for a certain result here, since the structures must be
            // sound whatever the change answers; the code is printed with a wrong finding.
            const Result changed = test.change(fs);
            fs.flash().stopFailing();
            if (seen <= failing) {
                EXPECT_EQ(changed, Result::Ok);
                EXPECT_GT(failing, 4U);
                break;
            }
            // Checked twice, first as the mounted partition stands and then after a remount, which
            // has to find its way from what is stored.
            EXPECT_EQ(fs.check(), Finding::Consistent) << changed;
            ASSERT_EQ(fs.remount(), Result::Ok);
            EXPECT_EQ(fs.check(), Finding::Consistent);
            expectSizesAgree(fs, "AB:", rootSize());
            EXPECT_EQ(fs.content().error(), Result::Ok);
            if (testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace

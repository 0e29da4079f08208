#include <gtest/gtest.h>

#include <algorithm>

#include "fs/ExpectedPages.h"
#include "fs/v2/CKFileSystemDataFlashV2.h"
#include "fs/v2/V2Volume.h"

namespace {

using namespace VTR;
using namespace expected;
using support::MemoryFileSystem;
using support::randomBytes;

ByteVector rootPage(unsigned sequence, const Words& tables) {
    return page({0, kSystem, sequence, 1}, table(tables));
}

ByteVector tablePage(unsigned sequence, const Words& places) {
    return page({0, kSystem, sequence, 0}, table(places));
}

// Root A, root B, the sequence and the used pages.
Words headerOf(MemoryFileSystem& fs) {
    const CKPartitionDescriptor& d = *fs.partition().descriptor();
    EXPECT_EQ(d.usedEighths % 8, 0);
    return {d.pageA, d.pageB, d.sequence, d.usedEighths / 8U};
}

// Between transactions both copies tell the same.
unsigned placeOf(MemoryFileSystem& fs, unsigned logical) {
    const unsigned root = fs.partition().descriptor()->pageA;
    return storedWord(fs, storedWord(fs, root, 8 + logical / 128 * 2), 8 + logical % 128 * 2);
}

// What a format writes on a partition of so many pages, of which so many are logical.
Pages formattedPages(unsigned pages, unsigned logicalPages) {
    const unsigned last = logicalPages - 1;
    Pages formatted = emptyFileSystem(logicalPages);
    for (const unsigned root : {pages - 1, pages - 2}) {
        const unsigned sequence = root == pages - 1 ? 0 : 0xFFFF;
        const Words tables = run(root - 2, logicalPages, -2);
        formatted[root] = rootPage(sequence, tables);
        for (unsigned k = 0; k < tables.size(); ++k) {
            formatted[tables[k]] = tablePage(sequence, run(128 * k, std::min(128 * k + 127, last)));
        }
    }
    return formatted;
}

// A program cut off in front of the checksum leaves the bytes that it did not reach erased: those
// whose bits are set.
void tearHeader(MemoryFileSystem& fs, unsigned physical, std::uint8_t erasedBytes) {
    fs.editStoredPage(physical, [erasedBytes](PageBytes page) {
        for (unsigned byte = 0; byte < kPageHeaderBytes; ++byte) {
            if ((erasedBytes >> byte & 1U) != 0) page[byte] = 0xFF;
        }
    });
}

Words freeListOf(MemoryFileSystem& fs) {
    Words pages;
    for (unsigned logical = fs.partition().descriptor()->freeHead.page();
         logical != 0 && pages.size() < fs.partition().getPageCount();
         logical = storedWord(fs, placeOf(fs, logical), 2) / 8) {
        pages.push_back(logical);
    }
    return pages;
}

TEST(V2Format, WritesTwoCopiesOfTheIdentityMapBehindTheLogicalPages) {
    const struct {
        support::FileSystemSetup setup;
        unsigned pages;
        unsigned logicalPages;
    } cases[] = {{setupOf(5), 5, 1},
                 {setupOf(132), 132, 128},
                 {setupOf(134), 134, 128},
                 {{kFileSystemV2, VHQ::kAT45DB161, 103}, 206, 200},
                 {setupOf(2048), 2048, 2014}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pages);
        MemoryFileSystem fs(test.setup);
        ASSERT_EQ(fs.format(), Result::Ok);
        ASSERT_EQ(fs.reboot(), Result::Ok);

        const unsigned last = test.logicalPages - 1;
        Pages pages = formattedPages(test.pages, test.logicalPages);
        pages[test.pages] = ByteVector(264, 0xFF);
        expectStored(fs, pages);
        expectListEnds(fs, {0, 0, 0, 0, 0, 0, std::min(last, 1U), last});
        EXPECT_EQ(headerOf(fs), (Words{test.pages - 1, test.pages - 2, 0, test.pages - last}));
    }
}

TEST(V2Format, ExactlySixtyTwoSizesLackATableEntry) {
    Words lacking;
    for (const unsigned pages : run(5, 8191)) {
        const auto layout = V2Layout::of(pages);
        ASSERT_TRUE(layout) << pages;
        if (!layout->mapsEveryPage()) lacking.push_back(pages);
    }
    EXPECT_EQ(lacking, run(133, 8063, 130));
    EXPECT_EQ(V2Layout::of(8191)->logicalPages(), 8063);
}

TEST(V2Room, TheEstimatesGrowWithTheDataAndTheSystemArea) {
    const std::pair<unsigned, unsigned> needed[] = {
        {0, 30}, {1, 34}, {4, 40}, {97, 228}, {125, 285}};
    for (const auto& [dataPages, pages] : needed) EXPECT_EQ(pagesNeeded(dataPages, 34), pages);
    const std::pair<unsigned, unsigned> fitting[] = {{0, 0}, {32, 0}, {35, 256}, {125, 11520}};
    for (const auto& [pages, bytes] : fitting) EXPECT_EQ(bytesThatFit(pages, 34), bytes);

    for (const unsigned pages : {19, 20}) {
        MemoryFileSystem fs(setupOf(pages));
        ASSERT_EQ(fs.formatAndMount(), Result::Ok);
        EXPECT_EQ(fs.create("AB:f"), pages == 20 ? Result::Ok : Result::NoSpace);
    }
}

// Root A is page 299 with its tables on 297, 295 and 293, root B page 298 with those on 296, 294
// and 292. Of each root the pages left by the other copy, and their content, tell what it held. A
// tear spoils the checksum, or leaves erased some of the bytes in front of it: A, the current
// root, has an even sequence, which an erased last byte makes odd; B's stays odd. A current root
// in no state has its commit finished, which writes what the format wrote too.
TEST(V2Mount, BuildsATornRootAgainAsTheFormatWroteIt) {
    const struct {
        const char* what;
        std::uint8_t erasedBytes;
    } tears[] = {{"checksum", 0},
                 {"header", 0x3F},
                 {"state", 0x01},
                 {"type", 0x02},
                 {"sequence's last byte", 0x08},
                 {"kind's first byte", 0x10},
                 {"kind's last byte", 0x20}};
    for (const unsigned root : {299, 298}) {
        for (const auto& tear : tears) {
            SCOPED_TRACE(testing::Message() << root << ", " << tear.what);
            MemoryFileSystem fs(setupOf(300));
            ASSERT_EQ(fs.format(), Result::Ok);
            if (tear.erasedBytes == 0) {
                fs.spoilChecksum(root);
            } else {
                tearHeader(fs, root, tear.erasedBytes);
            }
            ASSERT_EQ(fs.mount(false), Result::Ok);
            expectStored(fs, formattedPages(300, 292));
            EXPECT_EQ(headerOf(fs), (Words{299, 298, 0, 9}));
            EXPECT_EQ(fs.check(), Finding::Consistent);
        }
    }
}

// Without a twin to compare them with, the current copy's tables cannot be told apart. A root that
// cannot be read counts as a buffer that was not had, and one that reads as no root as damage.
TEST(V2Mount, LeavesATornCurrentRootWhoseTablesTheOtherCopyDoesNotHold) {
    for (const bool inChecksum : {true, false}) {
        SCOPED_TRACE(inChecksum ? "checksum" : "type");
        MemoryFileSystem fs(setupOf(300));
        ASSERT_EQ(fs.format(), Result::Ok);
        storeWord(fs, 294, 8 + 2 * 5, 6);
        storeWord(fs, 294, 8 + 2 * 6, 5);
        if (inChecksum) {
            fs.spoilChecksum(299);
        } else {
            tearHeader(fs, 299, 0x02);
        }
        const ByteVector torn = support::copyOf(fs.storedPage(299));

        fs.flash().resetCounters();
        EXPECT_EQ(fs.mount(false), inChecksum ? Result::OutOfMemory : Result::Damaged);
        EXPECT_EQ(fs.flash().counters().programs(), 0U);
        EXPECT_EQ(support::copyOf(fs.storedPage(299)), torn);
        EXPECT_EQ(fs.partition().descriptor()->hasFlag(CKPartitionDescriptor::kConsistent),
                  inChecksum);
    }
}

// A root that fails its checksum stays out of the cache, so once the twin has been read, the
// root's second read goes to the device again. A device that fails there answers its own code, as
// everywhere else in a mount, and the partition keeps its consistent flag.
TEST(V2Mount, ATornCurrentRootThatTheDeviceFailsToReadAgainAnswersTheDevicesCode) {
    MemoryFileSystem fs(setupOf(300));
    ASSERT_EQ(fs.format(), Result::Ok);
    storeWord(fs, 294, 8 + 2 * 5, 6);
    storeWord(fs, 294, 8 + 2 * 6, 5);
    fs.spoilChecksum(299);
    const unsigned first = fs.partition().descriptor()->firstPage;
    bool twinRead = false;
    fs.flash().failWhen([&](const support::MemoryFlash::Transfer& transfer) {
        twinRead = twinRead || transfer.page == first + 298;
        return twinRead && transfer.page == first + 299;
    });
    EXPECT_EQ(fs.mount(false), Result::MediumError);
    EXPECT_TRUE(twinRead);
    EXPECT_TRUE(fs.partition().descriptor()->hasFlag(CKPartitionDescriptor::kConsistent));
}

// 36 logical pages. Root A is page 39 with its table on 37, and root B page 38 with its on 36.
class V2Transactions : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fs.formatAndMount(), Result::Ok); }

    MemoryFileSystem fs{setupOf(40)};
};

// The directory page borrows page 1, the log page 2, the root page 3 and the table page 4.
TEST_F(V2Transactions, TheFirstMovesDirectoryRootAndTableAndFreesTheirPlacesLastFirst) {
    ASSERT_EQ(fs.create("AB:f"), Result::Ok);
    ASSERT_EQ(fs.reboot(), Result::Ok);

    const Words places = join({Words{1, 0, 2, 38, 36}, run(5, 35)});
    Pages pages = emptyFileSystem(36);
    pages[1] =
        page({0x03, kDirectory},
             join({rootEntry(1, ref(0, 1), 32), directoryEntry({.name = "f", .sequence = 1})}));
    pages[3] = rootPage(1, {4});
    pages[4] = tablePage(1, places);
    pages[39] = rootPage(0, {37});
    pages[37] = tablePage(0, places);

    pages[5] = page({0, kFree, ref(6), 0});
    pages[35] = page({0, kFree, ref(4), ref(34)});
    pages[36] = page({0, kFree, ref(3), ref(35)}, table(run(0, 35)));
    pages[38] = page({0, kFree, ref(1), ref(4)}, table({36}));
    pages[0] = page({0, kFree, ref(2), ref(3)}, rootEntry());
    pages[2] = page({0, kFree, 0, ref(1)}, table({1, 3, 4}));
    expectStored(fs, pages);
    expectListEnds(fs, {0, 0, 0, 0, 0, 0, 5, 2});
    EXPECT_EQ(headerOf(fs), (Words{39, 3, 1, 5}));
}

// After the first, root B on page 3 is current and root A on page 39 has the sequence 0. Here the
// power went while the commit wrote A, when B was still committed, and A's sequence became odd.
TEST_F(V2Transactions, AMountThatFinishesACommitGivesTheOtherRootItsParity) {
    ASSERT_EQ(fs.create("AB:f"), Result::Ok);
    storeWord(fs, 3, 0, 0x0205);
    tearHeader(fs, 39, 0x08);

    ASSERT_EQ(fs.reboot(), Result::Ok);
    expectStored(fs, {{39, rootPage(0, {37})}, {3, rootPage(1, {4})}});
    EXPECT_EQ(fs.check(), Finding::Consistent);
    ASSERT_EQ(fs.reboot(), Result::Ok);
    EXPECT_EQ(fs.read("AB:f").error(), Result::Ok);
}

TEST_F(V2Transactions, NothingOfTheOldStateIsWrittenBeforeTheBootRecord) {
    std::vector<Words> betweenBootRecords(1);
    std::vector<Words> headersAtCommit;
    fs.flash().failWhen([&](const support::MemoryFlash::Transfer& transfer) {
        if (!transfer.programs()) return false;
        if (transfer.page >= 8) {
            betweenBootRecords.back().push_back(transfer.page - 8);
            return false;
        }
        if (betweenBootRecords.size() == 1) {
            for (const unsigned number : {38, 3, 2}) {
                headersAtCommit.push_back({storedWord(fs, number, 0), storedWord(fs, number, 2),
                                           storedWord(fs, number, 4)});
            }
        }
        betweenBootRecords.emplace_back();
        return false;
    });
    ASSERT_EQ(fs.create("AB:f"), Result::Ok);
    fs.flash().stopFailing();

    EXPECT_EQ(betweenBootRecords.front().front(), 38U);
    for (Words& pages : betweenBootRecords) std::ranges::sort(pages);
    EXPECT_EQ(betweenBootRecords,
              (std::vector<Words>{{1, 2, 3, 4, 5, 38}, {0, 2, 35, 36, 37, 38, 39}, {3}}));
    // The root as it was opened, the root as it is committed, and the log.
    EXPECT_EQ(headersAtCommit,
              (std::vector<Words>{{0x0105, 1, 1}, {0x0205, 1, 1}, {0x0005, 1, 76}}));
}

TEST_F(V2Transactions, AWriteAndATruncationTakeAndReturnWholePagesInOrder) {
    const ByteVector data = randomBytes(33, 1);
    ASSERT_EQ(fs.create("AB:f"), Result::Ok);
    const Words freedByCreation{4, 3, 1, 2};

    // Data takes page 5 and the index page 8; each borrows the page behind it, and the log 7.
    ASSERT_EQ(fs.write("AB:f", 0, data), Result::Ok);
    const Words freedByWrite{12, 11, 10, 9, 6, 7};
    const Words places = join({Words{10, 0, 2, 38, 36, 5, 6, 7, 8, 9, 1, 39, 37}, run(13, 35)});
    const ByteVector entries =
        join({rootEntry(1, ref(0, 1), 32),
              directoryEntry({.name = "f", .sequence = 2, .firstChild = ref(8), .size = 33})});
    expectStored(fs, {{5, page({0x03, kData}, data)},
                      {8, page({0x01, kIndex}, indexEntry(0, 0, {ref(5, 0), ref(5, 1)}))},
                      {10, page({0x03, kDirectory}, entries)},
                      {11, rootPage(2, {12})},
                      {12, tablePage(2, places)},
                      {4, tablePage(1, places)}});
    EXPECT_EQ(freeListOf(fs), join({run(13, 35), freedByCreation, freedByWrite}));
    expectListEnds(fs, {0, 0, 8, 8, 5, 5, 13, 7});
    EXPECT_EQ(headerOf(fs), (Words{11, 3, 2, 7}));

    // The copies are made of the index page, the data page, the free tail and the directory.
    ASSERT_EQ(fs.truncate("AB:f", 0), Result::Ok);
    expectStored(fs, {{15, page({0, kFree, ref(8), ref(7)}, data)},
                      {13, page({0, kFree, ref(19), ref(5)})}});
    EXPECT_EQ((Words{placeOf(fs, 8), placeOf(fs, 5), placeOf(fs, 7), placeOf(fs, 0)}),
              (Words{13, 15, 16, 17}));
    EXPECT_EQ(freeListOf(fs), join({run(20, 35), freedByCreation, freedByWrite,
                                    Words{5, 8, 19, 18, 17, 16, 15, 13, 14}}));
    expectListEnds(fs, {0, 0, 0, 0, 0, 0, 20, 14});
    EXPECT_EQ(headerOf(fs), (Words{11, 18, 3, 5}));
}

TEST_F(V2Transactions, ACommitThatTakesTheLastFreePageLeavesTheRootDirectoryLinked) {
    for (const char name : std::string("abcdefgh")) {
        ASSERT_EQ(fs.create(std::string("AB:") + name), Result::Ok);
    }
    CKPartitionDescriptor& descriptor = *fs.partition().descriptor();
    ASSERT_NE(descriptor.directoryHead, kNil);

    // A change of rights needs four pages, and asks for no reserve.
    const Words free = freeListOf(fs);
    descriptor.freeHead = makeAddress(free[free.size() - 4]);
    CKDiskObject entry;
    ASSERT_EQ(entry.setPath("AB:a"), Result::Ok);
    ASSERT_EQ(entry.setAccess(CKAccess::fromFlags(CKAccess::kRead)), Result::Ok);

    EXPECT_EQ(storedWord(fs, placeOf(fs, 0), 4), descriptor.directoryHead.value());
    EXPECT_EQ(freeListOf(fs).size(), 4U);
    EXPECT_EQ(CKPartitionCheckerV2().checkListsOnly(&fs.partition()), Finding::Consistent);
}

TEST_F(V2Transactions, OneIsOpenFromItsBeginningToItsCommit) {
    V2Volume volume(fs.partition(), *V2Layout::of(40));
    EXPECT_FALSE(*volume.isTransactionOpen());
    ASSERT_EQ(volume.beginTransaction(), Result::Ok);
    EXPECT_TRUE(*volume.isTransactionOpen());
    ASSERT_EQ(volume.commitTransaction(), Result::Ok);
    EXPECT_FALSE(*volume.isTransactionOpen());
}

// Every page allocated borrows the next one. The 129th borrowed, 262, starts a log on page 263.
TEST(V2Log, OfTwoPagesIsFreedFromItsLastEntryAndOnlyChangedTablesMove) {
    MemoryFileSystem fs(setupOf(600, 256));
    ASSERT_EQ(fs.formatAndMount(), Result::Ok);
    ASSERT_EQ(fs.create("AB:f"), Result::Ok);
    ASSERT_EQ(fs.write("AB:f", 0, randomBytes(130 * 256, 1)), Result::Ok);

    const Words firstLog = join({Words{6, 9}, run(10, 260, 2)});
    const Words secondLog{262, 265, 267, 269, 271, 272, 273, 274, 275};
    expectStored(fs, {{7, page({0, kFree, 0, ref(6)}, table(firstLog))},
                      {263, page({0, kFree, ref(260), ref(262)}, table(secondLog))},
                      {272, rootPage(2, {273, 274, 275, 591, 589})},
                      {3, rootPage(1, {4, 594, 592, 590, 588})},
                      {590, tablePage(0xFFFF, run(384, 511))}});
    EXPECT_EQ(freeListOf(fs),
              join({run(276, 587), Words{4, 3, 1, 2}, Words(secondLog.rbegin(), secondLog.rend()),
                    Words{263}, Words(firstLog.rbegin(), firstLog.rend()), Words{7}}));
    EXPECT_EQ(headerOf(fs), (Words{272, 3, 2, 13 + 130 + 2}));
    EXPECT_EQ(fs.check(), Finding::Consistent);
}

}  // namespace

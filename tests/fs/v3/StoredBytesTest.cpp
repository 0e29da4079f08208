#include <set>

#include "fs/v3/V3Testing.h"

namespace fs_testing {
namespace {

using Words = std::initializer_list<unsigned>;

// What a partition should hold, put together from offsets and numbers alone.
class ExpectedPartition {
public:
    // As a format leaves it.
    ExpectedPartition(unsigned count, unsigned perDevicePage, unsigned systemPages)
        : pages_(count, ByteVector(264)) {
        const unsigned logical = count - systemPages - perDevicePage;
        setWords(0, 0, {0x0102});
        setBytes(0, 16, {'R', 'O', 'O', 'T'});
        setBytes(0, 32, {2, 1, 3});
        for (unsigned page = 1; page < logical; ++page) {
            setWords(page, 0, {0x0003, (page + 1) % logical * 8, (page - 1) * 8});
        }
        for (unsigned page = logical; page < count; ++page) {
            std::fill(pages_[page].begin() + 8, pages_[page].end(), 0xFF);
            setWords(page, 0, {0x00FF});
        }
        for (unsigned copy = 0; copy < 2; ++copy) {
            const unsigned page = count - (copy + 1) * perDevicePage;
            const unsigned used = (systemPages + perDevicePage + 1) * 8;
            setWords(page, 0, {0x0005, copy * 0xFFFF, 1});
            setWords(page, 8, {0, used, 0, 0, 0, 0, 0, 0, logical > 1 ? 8U : 0, (logical - 1) * 8});
            setWords(page, 254, {0, logical - 1, 0, 0, 0});
        }
        for (unsigned below = 0; below < systemPages - 2 * perDevicePage; ++below) {
            const unsigned page = count - 2 * perDevicePage - 1 - below;
            const unsigned index =
                below / (2 * perDevicePage) * perDevicePage + below % perDevicePage;
            setWords(page, 0, {0x0005, below / perDevicePage % 2 * 0xFFFF, 0});
            for (unsigned entry = 0; entry < 128 && index * 128 + entry < logical; ++entry) {
                setWords(page, 8 + 2 * entry, {index * 128 + entry});
            }
        }
    }

    void setBytes(unsigned page, std::size_t at, const ByteVector& bytes) {
        std::ranges::copy(bytes, pages_[page].begin() + at);
    }

    void setWords(unsigned page, std::size_t at, Words words) {
        for (const unsigned word : words) {
            pages_[page][at++] = word >> 8;
            pages_[page][at++] = word & 0xFF;
        }
    }

    void copyPage(unsigned to, unsigned from) { pages_[to] = pages_[from]; }

    void expectOn(MemoryFileSystem& fs) {
        for (unsigned page = 0; page < pages_.size(); ++page) {
            ByteVector& bytes = pages_[page];
            storeLittle16(bytes, 6, referenceModbus(Bytes(bytes).subspan(8)));
            ASSERT_EQ(copyOf(fs.storedPage(page)), bytes) << "page " << page;
        }
    }

private:
    std::vector<ByteVector> pages_;
};

TEST(Format, WritesEveryByteOfThePartitionAndNoneBehindIt) {
    const struct {
        unsigned pages;
        unsigned perDevicePage;
        unsigned systemPages;
    } cases[] = {
        {6, 1, 4},
        {100, 1, 4},
        {2048, 1, 34},
        {4096, 2, 68},
        {2048, 4, 40},
        {2400, 4, 48},
        {8188, 4, 136},
        // Their last map pages do not share a device page with the other copy's.
        {100, 2, 8},
        {100, 4, 16},
        {700, 4, 24},
    };
    for (const auto& test : cases) {
        const FileSystemSetup setup = v3Setup(test.pages, test.perDevicePage);
        SCOPED_TRACE(setup);
        MemoryFileSystem fs(setup);
        for (unsigned page = 0; page <= test.pages; ++page) {
            std::ranges::fill(fs.storedPage(page), 0x5A);
        }
        ASSERT_OK(fs.format());
        ExpectedPartition(test.pages, test.perDevicePage, test.systemPages).expectOn(fs);
        EXPECT_THAT(fs.storedPage(test.pages), testing::Each(0x5A));
    }
}

TEST(Format, RefusesASizeWithoutRoomOrBeyondTheReferences) {
    const std::pair<unsigned, unsigned> sizes[] = {{1, 1}, {4, 1},  {5, 1},    {10, 2},  {4, 4},
                                                   {8, 4}, {20, 4}, {8192, 2}, {8192, 4}};
    for (const auto& [pages, perDevicePage] : sizes) {
        SCOPED_TRACE(v3Setup(pages, perDevicePage));
        MemoryFileSystem fs(v3Setup(pages, perDevicePage));
        fs.flash().resetCounters();
        EXPECT_EQ(fs.driver().format(fs.partition()), Result::OutOfRange);
        EXPECT_EQ(fs.partition().lastError(), Result::OutOfRange);
        EXPECT_EQ(fs.partition().fileSystem(), &fs.driver());
        EXPECT_EQ(fs.driver().mount(fs.partition()), Result::OutOfRange);
        EXPECT_EQ(fs.check(), Finding::NoPartition);
        EXPECT_EQ(fs.flash().counters().programs(), 0U);
    }
}

TEST(Format, ReportsAFailedLastPageAndCanBeTriedAgain) {
    MemoryFileSystem fs(v3Setup(100));
    fs.flash().failWhen([](const MemoryFlash::Transfer& transfer) {
        return transfer.programs() && transfer.page == 8 + 94;
    });
    EXPECT_EQ(fs.format(), Result::Damaged);
    EXPECT_FALSE(fs.partition().isFormatted());

    fs.flash().stopFailing();
    ASSERT_OK(fs.formatAndMount());
    EXPECT_EQ(fs.check(), Finding::Consistent);
    EXPECT_EQ(fs.driver().format(fs.partition()), Result::Busy);
}

TEST(Layout, MapsEveryLogicalPageTwiceBetweenTheSparePageAndTheSuperblocks) {
    const std::pair<unsigned, unsigned> smallestSizes[] = {{6, 1}, {12, 2}, {24, 4}};
    for (const auto& [smallest, perDevicePage] : smallestSizes) {
        for (unsigned pages = smallest; pages < 8192; pages += perDevicePage) {
            const auto layout = V3Layout::of(pages, perDevicePage);
            ASSERT_TRUE(layout) << pages;
            ASSERT_LE(layout->logicalPages(), layout->mapIndexes() * 128) << pages;
            std::set<unsigned> places;
            for (unsigned index = 0; index < layout->mapIndexes(); ++index) {
                places.insert(
                    {layout->mapPageLocation(index, 0), layout->mapPageLocation(index, 1)});
            }
            ASSERT_EQ(places.size(), 2 * layout->mapIndexes()) << pages;
            ASSERT_GE(*places.begin(), layout->firstSparePage() + perDevicePage) << pages;
            ASSERT_LT(*places.rbegin(), layout->superblockB()) << pages;
        }
    }
}

// The 264-byte pages in a page of the device.
class EverySize : public testing::TestWithParam<unsigned> {};

TEST_P(EverySize, ChecksCleanThroughBothCopiesOfItsMap) {
    const unsigned perDevicePage = GetParam();
    const unsigned smallest = 6 * perDevicePage;
    const unsigned largest = perDevicePage == 1 ? 4088 : 8192 - perDevicePage;
    // Around the first steps of the map's size, and then at every count of map pages modulo four.
    for (const unsigned pages : {smallest, smallest + perDevicePage, 132U, 136U, 140U, 264U, 272U,
                                 400U, 600U, 2100U, 2240U, 2360U, 2500U, largest}) {
        SCOPED_TRACE(pages);
        MemoryFileSystem fs(v3Setup(pages, perDevicePage));
        IKPartitionChecker& checker = fs.driver().getPartitionChecker();
        ASSERT_OK(fs.format());
        EXPECT_EQ(fs.check(), Finding::Consistent);
        ASSERT_OK(fs.mount());

        // The smallest partition of all has no free page for a copy.
        CKDiskObject root;
        ASSERT_OK(root.setPath("AB:"));
        EXPECT_EQ(root.setAccess(kReadOnly), pages == 6 ? Result::MediumError : Result::Ok);
        EXPECT_TRUE(checker.verify(fs.partition()));
    }
}

INSTANTIATE_TEST_SUITE_P(PagesPerDevicePage, EverySize, testing::Values(1, 2, 4),
                         testing::PrintToStringParamName());

// A program cut off in front of the checksum leaves the bytes that it did not reach erased: those
// whose bits are set.
void tearHeader(MemoryFileSystem& fs, PageNumber page, std::uint8_t erasedBytes) {
    fs.editStoredPage(page, [erasedBytes](PageBytes bytes) {
        for (unsigned byte = 0; byte < kPageHeaderBytes; ++byte) {
            if ((erasedBytes >> byte & 1U) != 0) bytes[byte] = 0xFF;
        }
    });
}

// Superblocks A and B lie on pages 99 and 98, the map's copies 0 and 1 on pages 97 and 96. A tear
// spoils the checksum, or leaves erased some of the bytes in front of it, where each tear here
// makes no superblock: no type, no kind or no state, or for A, with its sequence 0, an odd one or
// one that is older than B's 0xFFFF by more than a turn. A torn A comes back with the sequence
// that follows on B's, as the format wrote it. A torn B becomes the current superblock with the
// sequence that follows on A's, 1, and so does copy 1 of the map, which it makes live.
TEST(Mount, BuildsATornSuperblockAgainFromItsTwin) {
    const struct {
        const char* what;
        std::uint8_t erasedBytes;
        bool onlyA;
    } tears[] = {{"checksum", 0, false},
                 {"header", 0x3F, false},
                 {"state", 0x01, false},
                 {"type", 0x02, false},
                 {"kind's first byte", 0x10, false},
                 {"kind's last byte", 0x20, false},
                 {"sequence's first byte", 0x04, true},
                 {"sequence's last byte", 0x08, true}};
    const auto expectRebuilt = [](PageNumber superblock, std::uint8_t erasedBytes) {
        MemoryFileSystem fs(v3Setup(100));
        ASSERT_OK(fs.format());
        if (erasedBytes == 0) {
            fs.spoilChecksum(superblock);
        } else {
            tearHeader(fs, superblock, erasedBytes);
        }
        ASSERT_OK(fs.mount(false));
        EXPECT_TRUE(fs.partition().descriptor()->hasFlag(CKPartitionDescriptor::kConsistent));

        ExpectedPartition expected(100, 1, 4);
        if (superblock == 98) {
            expected.setWords(98, 2, {1});
            expected.setWords(96, 2, {1});
        }
        expected.expectOn(fs);
        EXPECT_EQ(fs.check(), Finding::Consistent);
        ASSERT_OK(fs.reboot());
        expected.expectOn(fs);
    };
    for (const PageNumber superblock : {99, 98}) {
        for (const auto& tear : tears) {
            if (tear.onlyA && superblock == 98) continue;
            SCOPED_TRACE(testing::Message() << superblock << ", " << tear.what);
            expectRebuilt(superblock, tear.erasedBytes);
        }
    }
}

// Superblocks A and B lie on pages 99 and 98, the map's copies 0 and 1 on pages 97 and 96.
TEST(Transaction, CopiesWhatItChangesAndQueuesTheOldPlacesAsFreePages) {
    FreshFileSystem fs(v3Setup(100));
    ExpectedPartition expected(100, 1, 4);
    const auto setHeader = [&expected](Words header, unsigned freePages) {
        for (const unsigned superblock : {98, 99}) {
            expected.setWords(superblock, 10, header);
            expected.setWords(superblock, 256, {freePages});
        }
    };

    // The root's page trades places with free page 1.
    ASSERT_OK(fs.create("AB:a"));
    expected.copyPage(1, 0);
    expected.setWords(1, 0, {0x0302});
    expected.setWords(1, 8, {1, 0, 0, 0x0001});
    expected.setWords(1, 36, {0, 32});
    expected.setWords(1, 40, {1, 0, 0, 0, 'a' << 8});
    expected.setBytes(1, 64, {1, 1, 3});
    expected.setWords(0, 0, {0x0003, 0, 94 * 8});
    expected.setWords(2, 4, {0});
    expected.setWords(94, 2, {1 * 8});
    expected.setWords(96, 2, {1, 0, 0, 0x8001, 0});
    expected.setWords(97, 2, {0, 0, 0, 1, 0});
    expected.setWords(98, 2, {1});
    setHeader({6 * 8, 0, 0, 0, 0, 0, 0, 2 * 8, 1 * 8}, 94);
    expected.expectOn(fs);

    // Pages 2 and 3 take the data and its index where they are, and the root's page borrows page 4.
    const ByteVector data = randomBytes(100, 1);
    ASSERT_OK(fs.write("AB:a", 0, data));
    expected.setWords(2, 0, {0x0F04, 0, 0});
    expected.setBytes(2, 8, data);
    expected.setWords(3, 0, {0x0101, 0, 0});
    expected.setBytes(3, 14, {0x00, 0x10, 0, 0, 0x11, 0x00, 0x12, 0x00, 0x13, 0x00});
    expected.copyPage(4, 1);
    expected.setWords(4, 40, {2, 0, 0, 3 * 8});
    expected.setWords(4, 68, {0, 100});
    expected.setWords(0, 2, {4 * 8});
    expected.setWords(1, 0, {0x0003, 0, 1 * 8});
    expected.setWords(5, 4, {0});
    expected.setWords(97, 2, {2, 0, 0, 0x8004, 0, 0x8002, 0x8003, 1});
    expected.setWords(96, 2, {1, 0, 0, 4, 0, 2, 3, 1});
    expected.setWords(99, 2, {2});
    setHeader({8 * 8, 0, 0, 3 * 8, 3 * 8, 2 * 8, 2 * 8, 5 * 8, 4 * 8}, 92);
    expected.expectOn(fs);

    // The emptied pages join the free list at once, and the four borrowed ones at the commit.
    ASSERT_OK(fs.truncate("AB:a", 0));
    const std::vector<PageNumber> free = fs.listOf(PageType::Free);
    ASSERT_EQ(free.size(), 94U);
    EXPECT_THAT(std::span(free).last(9), testing::ElementsAre(94, 1, 4, 2, 3, 5, 6, 7, 8));
    const PageNumber places[] = {8, 0, 6, 5, 7, 3, 2, 1, 4};
    for (PageNumber page = 0; page < 9; ++page) EXPECT_EQ(fs.placeOf(page), places[page]) << page;
}

TEST(Slots, AnIndexEntryKeepsOnlyItsLaterUnitsLittleEndian) {
    PageImage page{};
    IndexEntry entry(page, 7);
    entry.setNext(Reference(0x0102));
    entry.setPrevious(Reference(0x0304));
    entry.setBlockAddress(0, Reference(0x0506));
    entry.setBlockAddress(1, Reference(0x0708));
    entry.setBlockAddress(11, Reference(0x090A));

    ByteVector expected{0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 8, 7};
    expected.resize(30);
    expected.insert(expected.end(), {0x0A, 0x09});
    EXPECT_EQ(copyOf(Bytes(page).last(32)), expected);
    EXPECT_DEATH(entry.getBlockAddress(12), "false");
}

TEST(Slots, OnlyADirectoryEntryInUseHasLinks) {
    PageImage page{};
    const auto linkAndRead = [&page] {
        setSlotNextSibling(page, 1, Reference(0x0304));
        setFirstChild(page, 1, Reference(0x0506));
        return std::vector{parentOf(page, 1).value(), nextSiblingOf(page, 1).value(),
                           firstChildOf(page, 1).value()};
    };
    EXPECT_THAT(linkAndRead(), testing::ElementsAre(0xFFFF, 0xFFFF, 0));
    EXPECT_THAT(page, testing::Each(0));

    DirectoryEntry entry(page, 1);
    entry.setInfo(initObjectInfo("a", EntryKind::File, kReadOnly));
    entry.setParent(Reference(0x0102));
    EXPECT_THAT(linkAndRead(), testing::ElementsAre(0x0102, 0x0304, 0x0506));
    EXPECT_THAT(Bytes(page).subspan(42, 7), testing::ElementsAre(1, 2, 3, 4, 5, 6, 'a'));
}

}  // namespace
}  // namespace fs_testing

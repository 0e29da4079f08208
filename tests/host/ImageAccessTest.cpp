/*
 * Exercises opening, closing and raw page access of image files, together with the file system
 * that may lie on them. Mode 'A' is for an image that holds a file system and 'B' for one without.
 * While a file system is mounted, raw writes are refused with 19. The library keeps one open
 * device in global state, so most tests check what a failed or repeated opening does to it. Some
 * prepare an image through raw writes in mode 'B' and then open it in mode 'A'.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <map>

#include "Exports.h"
#include "FreshLibrary.h"
#include "NarrowString.h"
#include "WideString.h"
#include "support/FlatImage.h"
#include "support/MemoryFlash.h"

namespace {

namespace flat = support::flat;
using support::ByteVector;
using support::TemporaryFile;

class ImageAccess : public testing::Test {
protected:
    static int open(const TemporaryFile& file, std::int32_t mode) {
        return pellwickOpenFile(file.widePath().c_str(), mode);
    }

    // 0 when no device is open.
    static std::uint32_t openPageSize() {
        std::uint32_t count = 0;
        std::uint32_t size = 0;
        const int code = pellwickDiskInfo(0, &count, &size);
        // Without a device the call answers 16 and leaves the size at 0, which is how the two
        // cases are told apart.
        EXPECT_EQ(code, size == 0 ? 16 : 0);
        return size;
    }

    const TemporaryFile formatted{flat::formattedImage()};
    const TemporaryFile blank{ByteVector(flat::kPages * flat::kPageBytes, 0xFF)};
    const TemporaryFile small{ByteVector(2048 * 264)};
    // Not const, because a raw write puts the checksum into the caller's buffer.
    ByteVector page = support::randomBytes(flat::kPageBytes, 1);
    // Declared last and so destroyed first: the library is reset before the image files it may
    // have open are removed.
    const support::FreshLibrary library;
};

TEST_F(ImageAccess, ModeMustSuitTheImageOrNothingStaysOpen) {
    // Only the low byte of the mode counts, so 0x100 + 'B' works like 'B', but a small 'a' does
    // not stand for 'A'.
    const struct {
        const TemporaryFile& file;
        std::int32_t mode;
        int opens;
    } cases[] = {{formatted, 'B', 0}, {formatted, 'a', 0}, {blank, 'A', 0},
                 {blank, 'C', 0},     {small, 'A', 0},     {blank, 0x100 + 'B', 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Something is open before each case, so a size of 0 afterwards proves that the failed
        // opening closed it.
        ASSERT_EQ(open(small, 'B'), 1);
        EXPECT_EQ(open(c.file, c.mode), c.opens);
        EXPECT_EQ(openPageSize(), c.opens == 1 ? 1056U : 0U);
    }
    EXPECT_TRUE(formatted.read() == flat::formattedImage());
    EXPECT_EQ(open(formatted, 0x4200 + 'A'), 1);
    EXPECT_TRUE(pellwickClose());
    EXPECT_TRUE(pellwickClose());
    EXPECT_EQ(openPageSize(), 0U);
}

// Unlike a file that opens but does not suit its mode, a file that cannot be opened at all leaves
// the earlier device in place.
TEST_F(ImageAccess, FileThatDoesNotOpenLeavesTheOpenDeviceAndMarksTheLibraryBusy) {
    EXPECT_EQ(pellwickOpenFile(L"x\u0141", 'B'), 0);
    EXPECT_TRUE(pellwickClose());
    ASSERT_NE(VKX::exportState.busyMarker, nullptr);
    // Each character is cut to its low byte, so U+0141 becomes 0x41, an `A`.
    EXPECT_EQ(VKX::exportState.busyMarker->path(), "xA");
    EXPECT_EQ(VKX::exportState.busyMarker->driveLetter(), 'x');

    // One page of 1056 bytes is not the size of a supported memory.
    const TemporaryFile oddLength{ByteVector(1056)};
    ASSERT_EQ(open(small, 'B'), 1);
    for (const std::wstring& path : {std::wstring(), blank.widePath() + L".missing",
                                     blank.widePath() + L"\u0416", oddLength.widePath()}) {
        EXPECT_EQ(pellwickOpenFile(path.c_str(), 'B'), 0);
        EXPECT_EQ(openPageSize(), 264U);
    }
}

TEST_F(ImageAccess, OpeningAgainReleasesTheEarlierDeviceAndItsFileSystem) {
    const auto openFiles = [] {
        // Linux lists the open descriptors of the process here. The one used for the listing
        // itself is in both counts and cancels out.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const auto before = openFiles();
    ASSERT_EQ(open(formatted, 'A'), 1);
    ASSERT_EQ(open(blank, 'B'), 1);
    EXPECT_EQ(openFiles(), before + 1);
    EXPECT_FALSE(flatIsMounted());
    // Answered with 0 and not 19, so the file system of the first image no longer guards the
    // pages.
    EXPECT_EQ(pellwickWriteRawPage(0, 0, page.data()), 0);
}

TEST_F(ImageAccess, MountThatFailsLeavesNoDeviceOpen) {
    auto flash = std::make_unique<support::MemoryFlash>(VHQ::kAT45DB642);
    flat::format(flash->memory());
    // This page lies in the directory ring, so the headers are read well and the failure comes
    // later in the mount.
    flash->failWhen([](const auto& transfer) { return transfer.page == 0x780; });
    ASSERT_TRUE(flash->open());
    EXPECT_FALSE(VKX::installDevice(std::move(flash), true));
    EXPECT_EQ(openPageSize(), 0U);
    EXPECT_EQ(pellwickWriteRawPage(0, 0, page.data()), 3);
}

TEST_F(ImageAccess, HeaderThatReadsBadlyNeverExposesAPartitionToRawWrites) {
    // The headers are on pages 0 and 2. Up to 15 bad reads of one are made good by trying again,
    // whether the transfer fails or brings wrong data; with 16 the device must not open, as it
    // would otherwise pass for one without a file system.
    const struct {
        std::uint16_t page;
        int badReads;
        bool garbled;
        bool opens;
    } cases[] = {{0, 15, false, true}, {2, 1, false, true},   {0, 1, true, true},
                 {2, 15, true, true},  {0, 16, false, false}, {2, 16, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        auto flash = std::make_unique<support::MemoryFlash>(VHQ::kAT45DB642);
        flat::format(flash->memory());
        flash->failWhen([&c, header = flash->page(c.page), reads = 0](const auto& read) mutable {
            // The counter moves only for the chosen page, since `&&` stops at any other. With
            // `badReads` 15 the reads 0 to 14 are bad and the next is good.
            const bool bad = read.page == c.page && reads++ < c.badReads;
            header[0] = bad ? 'G' : 'F';
            // A garbled read succeeds and delivers the altered first byte; otherwise the transfer
            // itself fails.
            return bad && !c.garbled;
        });
        ASSERT_TRUE(flash->open());
        EXPECT_EQ(VKX::installDevice(std::move(flash), true), c.opens);
        EXPECT_EQ(pellwickWriteRawPage(0, 0, page.data()), c.opens ? 19 : 3);
    }
}

TEST_F(ImageAccess, RawPageMovesWithItsCrc) {
    ByteVector sealed = page;
    flat::seal(sealed);
    ASSERT_EQ(open(blank, 'B'), 1);
    EXPECT_EQ(pellwickWriteRawPage(7, 8191, page.data()), 0);
    // The buffer now holds the checksum too, exactly as the page was written.
    EXPECT_EQ(page, sealed);

    // An erased page has no fitting checksum, but its bytes are delivered all the same.
    EXPECT_EQ(pellwickReadRawPage(7, 0, page.data()), 9);
    EXPECT_EQ(page, ByteVector(1056, 0xFF));
    EXPECT_EQ(pellwickReadRawPage(7, 8191, page.data()), 0);
    EXPECT_EQ(page, sealed);

    // 0x10000 would become page 0 if it were cut to 16 bits, so the range has to be checked before
    // that.
    for (const std::uint32_t beyond : {8192U, 0x10000U, 0xFFFFFFFFU}) {
        EXPECT_EQ(pellwickReadRawPage(0, beyond, page.data()), 6);
        EXPECT_EQ(pellwickWriteRawPage(0, beyond, page.data()), 6);
    }

    // An image with pages of 264 bytes opens, but its pages are not of the size that raw access
    // needs.
    ASSERT_EQ(open(small, 'B'), 1);
    EXPECT_EQ(pellwickReadRawPage(0, 0, page.data()), 14);
    EXPECT_EQ(pellwickWriteRawPage(0, 0, page.data()), 14);
}

TEST_F(ImageAccess, RawAreaFollowsTheHeadersLastRingAndIsReadOnly) {
    std::uint32_t first = 0;
    EXPECT_EQ(pellwickFirstRawPageNumber(0, &first), 3);
    ASSERT_EQ(open(blank, 'B'), 1);
    EXPECT_EQ(pellwickFirstRawPageNumber(0, &first), 3);

    ByteVector header = flat::headerPage();
    header[76] = 9;
    // Changing a byte has spoilt the header's checksum; the raw write seals the page again.
    for (const int number : {0, 2}) ASSERT_EQ(pellwickWriteRawPage(0, number, header.data()), 0);
    ASSERT_EQ(open(blank, 'A'), 1);
    EXPECT_EQ(pellwickFirstRawPageNumber(0, &first), 0);
    // The raw area starts behind the last ring: (9 + 1) * 256 = 2560.
    EXPECT_EQ(first, 2560U);
    EXPECT_EQ(pellwickWriteRawPage(0, first, page.data()), 19);
    EXPECT_EQ(pellwickReadRawPage(0, first, page.data()), 9);

    // The file shrinks beneath the open device, and the next call notices, so it depends on what
    // can be read now and not on the earlier answer.
    std::filesystem::resize_file(blank.path(), 1056);
    EXPECT_EQ(pellwickFirstRawPageNumber(0, &first), 3);
}

// Behind the file system lies the host's raw area, even where the directory ring would be.
TEST_F(ImageAccess, MountLeavesTheRawAreaAsTheHostWroteIt) {
    ByteVector header = flat::headerPage();
    // With 6 as the last ring the raw area starts at (6 + 1) * 256 = 0x700.
    header[76] = 6;
    ASSERT_EQ(open(blank, 'B'), 1);
    for (const int number : {0, 2}) ASSERT_EQ(pellwickWriteRawPage(0, number, header.data()), 0);
    ASSERT_EQ(pellwickWriteRawPage(0, 0x700, page.data()), 0);
    // Taken after the host's page is in place and before the mount, so the final comparison
    // catches any byte that mounting or the refused entry calls change.
    const ByteVector image = blank.read();

    ASSERT_EQ(open(blank, 'A'), 1);
    std::uint32_t first = 0;
    EXPECT_EQ(pellwickFirstRawPageNumber(0, &first), 0);
    EXPECT_EQ(first, 0x700U);
    EXPECT_EQ(pellwickCreateEntry(L"A:0/Settings.arch"), 10);
    EXPECT_EQ(pellwickWriteEntry(L"A:0/Settings.arch", page.data(), 10), 10);
    EXPECT_FALSE(pellwickIsExist(L"A:0/Settings.arch"));
    EXPECT_TRUE(pellwickClose());
    EXPECT_TRUE(blank.read() == image);
}

// The headers may keep their second copy on a page that the directory log or an entry's copies
// would take next. Writing the entries must leave the pair valid, so that the image opens again.
TEST_F(ImageAccess, EntryWritesKeepTheHeaderCopyWhereverItLies) {
    const std::wstring names[] = {L"A:0/Settings.arch", L"A:0/DescObj/.metadata",
                                  L"A:0/Calibration/Coefs.arch"};
    // The first two pages are in the directory ring, the others in the rings 4 and 5 that hold the
    // entries.
    for (const std::uint16_t copy : {0x700, 0x703, 0x402, 0x500}) {
        SCOPED_TRACE(copy);
        ByteVector image = flat::formattedImage();
        const ByteVector header = flat::headerPage("Meter", copy);
        flat::putPage(image, 0, header);
        flat::putPage(image, copy, header);
        const TemporaryFile file{image};
        ASSERT_EQ(open(file, 'A'), 1);
        std::map<std::wstring, ByteVector> stored;
        for (std::uint32_t round = 0; round < 4; ++round) {
            for (const std::wstring& name : names) {
                const ByteVector data = support::randomBytes(3 * 1024, round);
                const int code = pellwickWriteEntry(name.c_str(), data.data(), data.size());
                // Settings.arch lies in ring 5, the other two in ring 4: only the ring that holds
                // the copy may run out of room.
                const bool sharesTheCopysRing = (name == names[0] ? 5 : 4) == copy >> 8;
                EXPECT_TRUE(code == 0 || (code == 15 && sharesTheCopysRing)) << code;
                // A write answered with 15 must leave the earlier content, so that is what will be
                // looked for after reopening.
                if (code == 0) stored[name] = data;
            }
        }
        EXPECT_TRUE(pellwickClose());
        ByteVector written = file.read();
        EXPECT_EQ(support::copyOf(flat::pageOf(written, copy)), header);

        ASSERT_EQ(open(file, 'A'), 1);
        // The answer 19 shows that the pair of headers is still recognised and protects its pages.
        EXPECT_EQ(pellwickWriteRawPage(0, 0x900, page.data()), 19);
        for (const auto& [name, data] : stored) {
            ByteVector found(data.size());
            EXPECT_EQ(pellwickReadEntry(name.c_str(), found.data(), 0, found.size()), 0);
            EXPECT_TRUE(found == data);
        }
    }
}

// A last ring of 255 or more leaves no page of the memory behind the file system. Where the first
// raw page would not fit in 32 bits, it is the end of the address space of 16-bit page numbers.
TEST_F(ImageAccess, RawAreaStartsBehindTheLastRingOrBeyondTheMemoryWhereItsNumberWouldWrap) {
    // The first raw page is (last ring + 1) * 256. For 0xFFFFFE that is 0xFFFFFF00, which just
    // fits; for 0xFFFFFF it would be 2^32, so 0x10000 is given instead.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {8, 0x900},           {0xFE, 0xFF00},         {0xFF, 0x10000},       {0x100, 0x10100},
        {0x12345, 0x1234600}, {0xFFFFFE, 0xFFFFFF00}, {0x00FFFFFF, 0x10000}, {0xFFFFFFFF, 0x10000}};
    for (const auto& [lastRing, expected] : cases) {
        SCOPED_TRACE(lastRing);
        ByteVector image(flat::kPages * flat::kPageBytes, 0xFF);
        for (const std::uint16_t copy : {std::uint16_t{0}, flat::kHeaderCopyPage}) {
            flat::putPage(image, copy, flat::headerPage("Meter", flat::kHeaderCopyPage, lastRing));
        }
        const TemporaryFile file{image};
        ASSERT_EQ(open(file, 'A'), 1);
        std::uint32_t first = 0;
        EXPECT_EQ(pellwickFirstRawPageNumber(0, &first), 0);
        EXPECT_EQ(first, expected);
    }
}

TEST(HostStrings, TextThatWouldBeCutIsRefused) {
    EXPECT_STREQ(VKX::NarrowString(L"ab").c_str(), "ab");
    EXPECT_STREQ(VKX::WideString("ab").buffer(), L"ab");

    // In UTF-8 each of the two letters below takes two bytes, more than one per character. The
    // locale belongs to the whole process, so it is set back before the checks.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    const VKX::NarrowString twoBytesEach(L"\u00E9\u00E9");
    const VKX::WideString malformed("ab\xFF");
    std::setlocale(LC_CTYPE, "C");

    EXPECT_FALSE(twoBytesEach.isWhole());
    // A text that does not fit or cannot be converted becomes empty and not a shortened one, which
    // might name another file.
    EXPECT_STREQ(twoBytesEach.c_str(), "");
    EXPECT_STREQ(malformed.buffer(), L"");
}

}  // namespace

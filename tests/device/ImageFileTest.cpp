#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "ChdVirtualDataFlash.h"
#include "support/TestData.h"

namespace {

using support::ByteVector;
using support::randomBytes;
using support::TemporaryFile;
using VHQ::ChdVirtualDataFlash;

TEST(ImageFile, LengthSelectsTheGeometryAndItsSectorsTileTheMemory) {
    const struct {
        std::size_t length;
        int pageSize, pageCount, sectors, firstPageOfSector2;
    } cases[] = {{540672, 264, 2048, 6, 256},
                 {1081344, 264, 4096, 10, 256},
                 {2162688, 528, 4096, 17, 256},
                 {4325376, 528, 8192, 17, 512},
                 {8650752, 1056, 8192, 33, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const TemporaryFile file{ByteVector(c.length)};
        const ChdVirtualDataFlash device(file.path().c_str());
        EXPECT_EQ(device.pageSize(), c.pageSize);
        EXPECT_EQ(device.pageCount(), c.pageCount);
        EXPECT_EQ(device.sectorFirstPage(1), 8);
        EXPECT_EQ(device.sectorFirstPage(2), c.firstPageOfSector2);

        int next = 0;
        for (int sector = 0; sector < c.sectors; ++sector) {
            EXPECT_EQ(device.sectorFirstPage(sector), next);
            next += device.sectorPageCount(sector);
            EXPECT_EQ(device.sectorLastPage(sector), next - 1);
            EXPECT_EQ(device.sectorOfPage(next - 1), sector);
        }
        EXPECT_EQ(next, c.pageCount);
        EXPECT_EQ(device.sectorFirstPage(c.sectors), c.sectors == 33 ? 0xFFFF : c.pageCount);
        EXPECT_EQ(device.sectorLastPage(c.sectors), 0xFFFF);
        EXPECT_EQ(device.sectorPageCount(33), 0);
    }
}

TEST(ImageFile, AnyOtherLengthOrAMissingFileDoesNotOpen) {
    const TemporaryFile file;
    for (const std::uintmax_t length : {0ULL, 540673ULL, (1ULL << 32) + 540672}) {
        std::filesystem::resize_file(file.path(), length);
        EXPECT_FALSE(ChdVirtualDataFlash(file.path().c_str()).open()) << length;
    }
    EXPECT_FALSE(ChdVirtualDataFlash((file.path() + ".missing").c_str()).open());
}

class OpenImage : public testing::Test {
protected:
    static constexpr std::size_t kPage = 528;
    static constexpr std::uint16_t kPages = 4096;

    void SetUp() override { ASSERT_TRUE(device.open()); }

    ByteVector image = randomBytes(kPage * kPages, 1);
    TemporaryFile file{image};
    ChdVirtualDataFlash device{file.path().c_str()};
    ByteVector unit = randomBytes(264, 2);
};

TEST_F(OpenImage, PartialWriteTakesTheRestOfThePageFromThePageBuffer) {
    ASSERT_TRUE(device.pageToBuffer(3));
    ASSERT_TRUE(device.bufferToPage(9));
    ASSERT_TRUE(device.writePage(5, 264, unit));

    std::copy_n(&image[3 * kPage], kPage, &image[9 * kPage]);
    std::copy_n(&image[3 * kPage], 264, &image[5 * kPage]);
    std::ranges::copy(unit, &image[5 * kPage + 264]);
    EXPECT_TRUE(file.read() == image);
}

TEST_F(OpenImage, ReadWrapsItsOffsetAndMarksTheTransferDone) {
    EXPECT_EQ(device.transferStatus(), VTR::TransferStatus::None);
    ASSERT_TRUE(device.readPage(kPages - 1, kPage + 264, unit));
    EXPECT_EQ(unit, support::copyOf(ConstBytes(image).last(264)));
    EXPECT_EQ(device.transferStatus(), VTR::TransferStatus::Done);
}

TEST_F(OpenImage, RefusalsLeaveTheFileAlone) {
    ByteVector tooLong(kPage + 1);
    EXPECT_FALSE(device.open());
    EXPECT_FALSE(device.readPage(kPages, 0, unit));
    EXPECT_FALSE(device.readPage(0, 0, tooLong));
    EXPECT_FALSE(device.writePage(kPages, 0, unit));
    EXPECT_FALSE(device.writePage(0, 265, unit));
    EXPECT_TRUE(device.close());
    EXPECT_TRUE(device.close());
    EXPECT_FALSE(device.readPage(0, 0, unit));
    EXPECT_FALSE(device.writePage(0, 0, unit));
    EXPECT_TRUE(file.read() == image);
}

TEST_F(OpenImage, ShortReadFails) {
    std::filesystem::resize_file(file.path(), kPage + 100);
    EXPECT_FALSE(device.readPage(1, 0, unit));
    EXPECT_FALSE(device.pageToBuffer(1));
    EXPECT_TRUE(device.readPage(0, 0, unit));
}

TEST_F(OpenImage, ShortWriteFails) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit limit{1000 * kPage + 100, before.rlim_max};
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool wrote = device.writePage(1000, 0, unit);
    const bool programmed = device.bufferToPage(1001);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);

    EXPECT_FALSE(wrote);
    EXPECT_FALSE(programmed);
    EXPECT_TRUE(device.writePage(1000, 0, unit));
}

}  // namespace

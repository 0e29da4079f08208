#include <gtest/gtest.h>

#include "ChdMSDDataFlash.h"
#include "support/SimulatedWindows.h"

namespace {

using namespace support;
using VHQ::ChdMSDDataFlash;

std::string traceLine(const std::string& numberAndItems) {
    return "../../../Emulator-PC/commons/sources/hardware/dataflash/ChdMSDDataFlash :     " +
           numberAndItems + " \n";
}

std::string repeated(const std::string& text, int times) {
    std::string all;
    while (times-- > 0) all += text;
    return all;
}

// What constructing a device on drive E prints.
std::string outputOfConstruction() {
    return outputOf([] { const ChdMSDDataFlash device("E"); });
}

TEST(RawDisk, TheDiskSizeSelectsTheGeometry) {
    const struct {
        std::uint64_t sectors;
        std::uint32_t pageSize, pageCount, reserved;
    } cases[] = {{2048, 264, 2048, 0},  {4096, 264, 4096, 0},   {8192, 528, 4096, 0},
                 {16384, 528, 8192, 0}, {32768, 1056, 8192, 0}, {32776, 1056, 8192, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sectors);
        SimulatedWindows windows;
        const SimulatedDrive& drive = windows.attachMeter('E', c.sectors);
        {
            ChdMSDDataFlash device("e:/");
            ASSERT_TRUE(device.isMediaPresent());
            EXPECT_TRUE(drive.locked);
            EXPECT_EQ(device.deviceSize(), c.sectors * 264);
            EXPECT_EQ(device.pageSize(), c.pageSize);
            EXPECT_EQ(device.pageCount(), c.pageCount);
            EXPECT_EQ(device.reservedSectors(), c.reserved);
        }
        EXPECT_TRUE(windows.allReleased());
    }
}

TEST(RawDisk, ADiskOfAnyOtherSizeIsNeverOpened) {
    constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
    for (const std::uint64_t bytes : {std::uint64_t{32777 * 512}, std::uint64_t{2048 * 512 + 1},
                                      kFourGiB + 2048 * 512, 4 * kFourGiB + 32776 * 512}) {
        SCOPED_TRACE(bytes);
        SimulatedWindows windows;
        windows.attachMeter('E', 1).claimedBytes = bytes;
        ChdMSDDataFlash device("E");
        EXPECT_FALSE(device.open());
        EXPECT_FALSE(device.writePage(0, 0, ByteVector(264)));
        EXPECT_EQ(device.status(), Result::MediumError);
        EXPECT_TRUE(windows.allReleased());
    }
}

TEST(RawDisk, ConstructionTracesTheWindowsVersion) {
    using Version = SimulatedWindows::Version;
    const struct {
        std::optional<Version> version;
        std::string numbers, name;
    } cases[] = {{Version{6, 0, 1}, "6 0 1", "Vista"},
                 {Version{6, 0, 3}, "6 0 3", "Windows"},
                 {Version{6, 1, 1}, "6 1 1", "Windows"},
                 {Version{5, 0, 1}, "5 0 1", "Windows"},
                 {std::nullopt, "0 0 0", "Windows"}};
    for (const auto& c : cases) {
        SimulatedWindows windows;
        windows.version = c.version;
        windows.attachMeter('E', kSmallMeterSectors);
        EXPECT_EQ(outputOfConstruction(),
                  "../../../Tools-PC/Pellwick/sources/win32/CweOSVersion :     45 : [D] "
                  "OS version " +
                      c.numbers + " \n" + traceLine("73 : [D] OS MS " + c.name));
    }
}

TEST(RawDisk, ADiskThatDoesNotTellItsSizeIsReportedForBothQuestions) {
    SimulatedWindows windows;
    EXPECT_EQ(outputOfConstruction(),
              rawDiskGreeting() + repeated(traceLine("257 : [D] INVALID_HANDLE_VALUE 2") +
                                               "CreateFile INVALID_HANDLE_VALUE 2\n",
                                           2));
    EXPECT_EQ(ChdMSDDataFlash("E").deviceSize(), 0xFFFFFFFF);

    windows.attachMeter('E', kSmallMeterSectors).faults.sizeQueryFails = true;
    EXPECT_EQ(
        outputOfConstruction(),
        rawDiskGreeting() + repeated("IOCTL_DISK_GET_DRIVE_GEOMETRY_EX GetLastError 21\n", 2));
    EXPECT_EQ(ChdMSDDataFlash("E").deviceSize(), 0);
    EXPECT_TRUE(windows.allReleased());
}

TEST(RawDisk, OpeningWaitsOnlyForAVolumeHeldByAnotherProcess) {
    const struct {
        int refusals, reason, messages, sleeps;
        bool opens;
    } cases[] = {{15, 32, 15, 15, true}, {99, 32, 16, 16, false}, {99, 5, 1, 0, false}};
    for (const auto& c : cases) {
        SimulatedWindows windows;
        SimulatedDrive& drive = windows.attachMeter('E', kSmallMeterSectors);
        ChdMSDDataFlash device("E");
        drive.faults.refusedOpens = c.refusals;
        drive.faults.refusalReason = c.reason;

        bool opened = false;
        const std::string printed = outputOf([&] { opened = device.open(); });

        const std::string message = "INVALID_HANDLE_VALUE " + std::to_string(c.reason);
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(printed,
                  repeated(traceLine("164 : [D] " + message) + message + '\n', c.messages));
        EXPECT_EQ(windows.sleeps, std::vector<std::uint32_t>(c.sleeps, 500));
    }
}

// A device on a meter of 1056-byte pages whose every sector is different.
class OpenRawDisk : public testing::Test {
protected:
    OpenRawDisk() { drive.medium->write(0, before); }

    // The first `unit` bytes of consecutive sectors, as they were at the start.
    ByteVector gathered(std::size_t sector, std::size_t unit, std::size_t length) const {
        ByteVector bytes(length);
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = before[(sector + i / unit) * 512 + i % unit];
        }
        return bytes;
    }

    ByteVector read(std::uint16_t page, std::uint16_t offset, std::size_t length) {
        ByteVector bytes(length);
        EXPECT_TRUE(device.readPage(page, offset, bytes));
        return bytes;
    }

    SimulatedWindows windows;
    SimulatedDrive& drive = windows.attachMeter('E');
    ChdMSDDataFlash device{"E"};
    const ByteVector before = randomBytes(64 * 512, 1);
};

TEST_F(OpenRawDisk, EachTransferIsOneCallOnItsOwnSectors) {
    const struct {
        std::uint16_t page, offset;
        std::size_t length, sector, unit;
    } cases[] = {{0, 0, 264, 8, 264},
                 {3, 0, 1056, 20, 264},
                 {4, 300, 528, 25, 264},
                 {5, 0, 2048, 28, 512},
                 {6, 1536, 512, 35, 512}};
    EXPECT_EQ(read(3, 528, 258), gathered(22, 264, 258));

    ByteVector expected = drive.sectors();
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.page, c.offset, c.length), gathered(c.sector, c.unit, c.length));
        const ByteVector data = randomBytes(c.length, c.page + 2);
        EXPECT_TRUE(device.writePage(c.page, c.offset, data));
        for (std::size_t i = 0; i < c.length / c.unit * 512; ++i) {
            expected[c.sector * 512 + i] =
                i % 512 < c.unit ? data[i / 512 * c.unit + i % 512] : 0xCD;
        }
    }
    EXPECT_TRUE(drive.sectors() == expected);
    EXPECT_EQ(drive.counts.mediumChecks, 11);
    EXPECT_EQ(drive.counts.reads, 6);
    EXPECT_EQ(drive.counts.writes, 5);
    EXPECT_EQ(drive.counts.flushes, 5);
}

TEST_F(OpenRawDisk, RequestsThatLeaveThePageOrFitNoUnitAreRefused) {
    const struct {
        std::uint16_t page, offset;
        std::size_t length;
    } cases[] = {{8192, 0, 264}, {0, 0, 100},    {0, 0, 1320},   {0, 0, 2560},       {0, 1056, 264},
                 {0, 792, 528},  {0, 1056, 258}, {0, 2048, 512}, {0, 0, 65536 + 264}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << ' ' << c.offset << ' ' << c.length);
        ByteVector bytes(c.length);
        device.setStatus(Result::Ok);
        EXPECT_FALSE(device.readPage(c.page, c.offset, bytes));
        EXPECT_EQ(device.status(), Result::OutOfRange);
        EXPECT_FALSE(device.writePage(c.page, c.offset, bytes));
    }
    ByteVector quarter(258);
    EXPECT_FALSE(device.writePage(0, 0, quarter));

    device.setStatus(Result::NoSpace);
    EXPECT_FALSE(device.readPage(0, 0, Bytes(quarter).first(0)));
    EXPECT_EQ(device.status(), Result::NoSpace);
    EXPECT_EQ(drive.counts.reads + drive.counts.writes, 0);
}

TEST_F(OpenRawDisk, SeeksOnlyWhenATransferDoesNotContinueTheLastOne) {
    read(3, 0, 1056);
    read(4, 0, 1056);
    EXPECT_EQ(drive.counts.seeks, 1);

    drive.faults.seekFails = true;
    EXPECT_FALSE(device.writePage(7, 0, ByteVector(264)));
    EXPECT_EQ(device.status(), Result::OutOfRange);
    drive.faults.seekFails = false;
    EXPECT_EQ(read(7, 0, 264), gathered(36, 264, 264));
}

TEST_F(OpenRawDisk, AShortOrFailedTransferFailsAndItsRetryReachesTheRightSectors) {
    const SimulatedDrive::BadTransfer cases[] = {
        {0, 0, true}, {0, 1536, true}, {0, 512, false}, {0, 2048, false}};
    const ByteVector data = randomBytes(1056, 2);
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.bytesMoved);
        ByteVector bytes(1056);
        drive.faults.badTransfer = bad;
        EXPECT_FALSE(device.readPage(1, 0, bytes));
        EXPECT_EQ(device.status(), Result::Busy);
        EXPECT_EQ(read(1, 0, 1056), gathered(12, 264, 1056));

        drive.faults.badTransfer = bad;
        EXPECT_FALSE(device.writePage(2, 0, ByteVector(1056)));
        EXPECT_EQ(device.status(), Result::Busy);
        EXPECT_TRUE(device.writePage(2, 0, data));
        EXPECT_EQ(device.status(), Result::Ok);
        EXPECT_EQ(read(2, 0, 1056), data);
        EXPECT_EQ(read(3, 0, 1056), gathered(20, 264, 1056));
    }
}

TEST_F(OpenRawDisk, AMediumThatGoesAwayClosesTheDeviceUntilItIsOpenedAgain) {
    ByteVector bytes = read(0, 0, 1056);
    drive.pluggedIn = false;
    EXPECT_FALSE(device.readPage(1, 0, bytes));
    EXPECT_EQ(device.status(), Result::MediumError);
    EXPECT_TRUE(windows.allReleased());

    drive.pluggedIn = true;
    EXPECT_FALSE(device.readPage(1, 0, bytes));
    ASSERT_TRUE(device.open());
    EXPECT_EQ(read(1, 0, 1056), gathered(12, 264, 1056));
}

TEST_F(OpenRawDisk, AHandleThatDoesNotCloseIsKeptAndNoSecondOneOpened) {
    drive.faults.closeFails = true;
    EXPECT_FALSE(device.close());

    bool opened = false;
    const std::string printed = outputOf([&] { opened = device.open(); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(printed, traceLine("138 : [D] Already opened") + "Already opened\n");

    drive.faults.closeFails = false;
    EXPECT_TRUE(device.close());
    EXPECT_TRUE(windows.allReleased());
}

TEST_F(OpenRawDisk, ThePageBufferCarriesAWholePage) {
    ASSERT_TRUE(device.pageToBuffer(2));
    ASSERT_TRUE(device.bufferToPage(8191));
    EXPECT_EQ(read(8191, 0, 1056), gathered(16, 264, 1056));
    EXPECT_FALSE(device.bufferToPage(8192));
    EXPECT_EQ(device.status(), Result::OutOfRange);
}

TEST(RawDisk, WorksOnADiskKeptInAFile) {
    const TemporaryFile file{ByteVector(kSmallMeterSectors * 512)};
    SimulatedWindows windows;
    const SimulatedDrive& drive = windows.attachMeter('E', Medium::inFile(file.path()));
    const ByteVector data = randomBytes(264, 1);
    ASSERT_TRUE(ChdMSDDataFlash("E").writePage(5, 0, data));
    EXPECT_EQ(copyOf(ConstBytes(file.read()).subspan(5 * 512, 264)), data);
    EXPECT_EQ(copyOf(ConstBytes(drive.memory()).subspan(5 * 264, 264)), data);
}

}  // namespace

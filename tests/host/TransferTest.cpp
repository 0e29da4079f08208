#include <gtest/gtest.h>

#include <numeric>

#include "Exports.h"
#include "FreshLibrary.h"
#include "support/SimulatedWindows.h"

namespace {

using namespace support;
using Reports = std::vector<int>;

Reports countingUp(int from, int to) {
    Reports reports(to - from + 1);
    std::iota(reports.begin(), reports.end(), from);
    return reports;
}

class Transfer : public testing::Test {
protected:
    Transfer() {
        heard.clear();
        pellwickSetProgressCallback([](std::int32_t percent) { heard.push_back(percent); });
        pellwickGetMeterCount();
    }
    ~Transfer() override { EXPECT_TRUE(windows.allReleased()); }

    static Reports takeReports() { return std::exchange(heard, {}); }

    bool download(std::uint32_t length, const wchar_t* drive = L"E") {
        return pellwickDownload(drive, image.data(), length);
    }
    bool upload(const wchar_t* drive = L"E") { return pellwickUpload(drive, copy.data(), nullptr); }

    static inline Reports heard;
    SimulatedWindows windows;
    FreshLibrary library;
    SimulatedDrive& meter = windows.attachMeter('E');
    const ByteVector image = randomBytes(8192 * 1056, 1);
    ByteVector copy = ByteVector(image.size());
};

TEST_F(Transfer, AWholeMemoryComesBackIdenticalForOneCallPerUnit) {
    ByteVector expected(8 * 512, 0xFF);
    for (auto unit = image.begin(); unit != image.end(); unit += 264) {
        expected.insert(expected.end(), unit, unit + 264);
        expected.insert(expected.end(), 248, 0xCD);
    }
    ASSERT_TRUE(download(image.size()));
    EXPECT_TRUE(meter.sectors() == expected);
    EXPECT_EQ(takeReports(), countingUp(1, 100));

    std::uint32_t size = 0;
    ASSERT_TRUE(pellwickUpload(L"E", nullptr, &size));
    EXPECT_EQ(size, 8650752);
    ASSERT_TRUE(upload());
    EXPECT_TRUE(copy == image);
    EXPECT_EQ(takeReports(), countingUp(0, 100));

    EXPECT_EQ(meter.counts.writes, 32768);
    EXPECT_EQ(meter.counts.reads, 32768);
    EXPECT_EQ(meter.counts.seeks, 2);
}

TEST_F(Transfer, ReportsOnlyWhatDiffersFromTheLastValueHeard) {
    const SimulatedDrive& unlisted = windows.attachMeter('F', kSmallMeterSectors);
    EXPECT_TRUE(download(1056));
    EXPECT_EQ(takeReports(), (Reports{26, 52, 79, 100}));
    EXPECT_TRUE(download(264, L"F"));
    EXPECT_EQ(takeReports(), (Reports{0, 100}));
    EXPECT_EQ(unlisted.counts.writes, 1);
    EXPECT_TRUE(download(0));
    EXPECT_EQ(takeReports(), Reports{0});

    const auto callback = VKX::exportState.progressCallback;
    pellwickSetProgressCallback(nullptr);
    EXPECT_TRUE(download(1056));
    pellwickSetProgressCallback(callback);
    EXPECT_TRUE(download(0));
    EXPECT_EQ(takeReports(), Reports{});
}

TEST_F(Transfer, StopsAndFailsAtTheFirstUnitThatFails) {
    meter.faults.badTransfer = {.goodTransfersBefore = 1000, .reportsSuccess = true};
    EXPECT_FALSE(download(image.size()));
    EXPECT_EQ(meter.counts.writes, 1001);
    EXPECT_EQ(takeReports(), countingUp(1, 3));

    meter.faults.badTransfer = {.goodTransfersBefore = 32767};
    EXPECT_FALSE(upload());
    EXPECT_EQ(takeReports(), countingUp(0, 99));

    meter.faults.callsUntilUnplugged = 100;
    EXPECT_FALSE(download(image.size()));
}

TEST_F(Transfer, IsRefusedUntouchedWithABadImageOrDrive) {
    windows.attachStick('F');
    EXPECT_FALSE(download(264));
    EXPECT_FALSE(download(image.size() + 1056));
    EXPECT_FALSE(pellwickDownload(L"E", nullptr, 1056));
    for (const wchar_t* drive : {L"F", L"G", L"", L"\u0145"}) {
        EXPECT_FALSE(download(1056, drive));
        EXPECT_FALSE(upload(drive));
    }
    meter.faults.refusedOpens = 99;
    EXPECT_FALSE(download(1056));
    EXPECT_FALSE(upload());
    EXPECT_EQ(meter.counts.reads + meter.counts.writes, 0);
    EXPECT_EQ(takeReports(), Reports{});
}

TEST_F(Transfer, NeedsAListedMeterAndIsRefusedForGoodAfterAnyOpen) {
    const struct {
        const char* name;
        void (*before)();
    } cases[] = {{"never counted", FreshLibrary::reload},
                 {"opened", [] { pellwickOpen(L"E"); }},
                 {"failed to open", [] { pellwickOpen(L"Q"); }},
                 {"failed to open a file", [] { pellwickOpenFile(L"none", 'A'); }}};
    for (const auto& c : cases) {
        FreshLibrary::reload();
        pellwickGetMeterCount();
        c.before();
        pellwickClose();
        EXPECT_FALSE(download(1056)) << c.name;
        EXPECT_FALSE(upload()) << c.name;
    }
}

}  // namespace

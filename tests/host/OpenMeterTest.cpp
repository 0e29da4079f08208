#include <gtest/gtest.h>

#include <functional>

#include "Exports.h"
#include "FreshLibrary.h"
#include "support/FlatImage.h"
#include "support/SimulatedWindows.h"

namespace {

using namespace support;

constexpr const wchar_t* kSettings = L"A:0/Settings.arch";
constexpr const wchar_t* kOther = L"A:0/.bagel";

class OpenMeter : public testing::Test {
protected:
    ~OpenMeter() override {
        pellwickClose();
        EXPECT_TRUE(windows.allReleased());
    }

    static std::int32_t write(const ByteVector& content) {
        return pellwickWriteEntry(kSettings, content.data(), content.size());
    }

    static ByteVector read() {
        ByteVector content(pellwickGetSize(kSettings));
        EXPECT_EQ(pellwickReadEntry(kSettings, content.data(), 0, content.size()), 0);
        return content;
    }

    // Lets the call run into the loss of the medium after 0, `stride`, ... calls to the volume,
    // until it is through before that.
    void unplugDuring(const std::function<void()>& prepare, const std::function<bool()>& succeeds,
                      int stride = 1) {
        for (int calls = 0;; calls += stride) {
            SCOPED_TRACE(calls);
            prepare();
            meter.faults.callsUntilUnplugged = calls;
            const bool succeeded = succeeds();
            const bool unplugged = !std::exchange(meter.pluggedIn, true);
            meter.faults = {};
            pellwickClose();
            ASSERT_TRUE(windows.allReleased());
            ASSERT_EQ(succeeded, !unplugged);
            ASSERT_TRUE(unplugged || calls > 0);
            if (!unplugged) return;
        }
    }

    SimulatedWindows windows;
    FreshLibrary library;
    SimulatedDrive& meter = windows.attachMeter('E');
    const ByteVector content = randomBytes(1500, 1);
};

TEST_F(OpenMeter, EntryCallsLeaveTheSameMemoryAsOnAnImage) {
    const TemporaryFile image(flat::formattedImage());
    meter.setMemory(image.read());
    for (const bool onMeter : {true, false}) {
        ASSERT_TRUE(onMeter ? pellwickOpen(L"e:")
                            : pellwickOpenFile(image.widePath().c_str(), 'A'));
        EXPECT_EQ(meter.locked, onMeter);
        EXPECT_EQ(pellwickCreateEntry(kOther), 0);
        EXPECT_EQ(write(content), 0);
        EXPECT_EQ(pellwickRemoveEntry(kOther), 0);
        EXPECT_EQ(read(), content);
    }
    EXPECT_TRUE(meter.memory() == image.read());
}

TEST_F(OpenMeter, AMeterWithoutAFileSystemServesRawPagesAndOutlivesFailedOpens) {
    windows.attachStick('F');
    windows.attachMeter('G', kSmallMeterSectors).faults.refusedOpens = 99;
    ASSERT_TRUE(pellwickOpen(L"E"));
    for (const wchar_t* drive : {L"E", L"F", L"G", L"H", L"", L"\u0145"}) {
        EXPECT_FALSE(pellwickOpen(drive));
    }
    ByteVector page = randomBytes(1056, 2), copy(1056);
    EXPECT_EQ(pellwickWriteRawPage(0, 8191, page.data()), 0);
    EXPECT_EQ(pellwickReadRawPage(0, 8191, copy.data()), 0);
    EXPECT_EQ(copy, page);
    EXPECT_EQ(write(content), 3);
}

TEST_F(OpenMeter, AMeterWhosePagesAreTooSmallForAFileSystemOpens) {
    windows.attachMeter('F', kSmallMeterSectors);
    EXPECT_TRUE(pellwickOpen(L"F"));
}

TEST_F(OpenMeter, OpeningFailsWhenTheMeterIsUnpluggedMeanwhile) {
    const auto opens = [] { return pellwickOpen(L"E"); };
    unplugDuring([] {}, opens);

    // The mount reads a whole ring of pages.
    meter.setMemory(flat::formattedImage());
    unplugDuring([] {}, opens, 5);
}

TEST_F(OpenMeter, EveryCallFailsWhenTheMeterIsUnpluggedMeanwhile) {
    meter.setMemory(flat::formattedImage());
    ByteVector buffer(content.size());
    std::uint32_t first = 0;
    const auto isDone = [](std::int32_t code, std::int32_t failure = 14) {
        EXPECT_TRUE(code == 0 || code == failure) << code;
        return code == 0;
    };
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"create", [&] { return isDone(pellwickCreateEntry(kOther)); }},
        {"remove", [&] { return isDone(pellwickRemoveEntry(kSettings)); }},
        {"write", [&] { return isDone(write(buffer)); }},
        {"read", [&] { return isDone(pellwickReadEntry(kSettings, buffer.data(), 0, 1500)); }},
        {"exists", [&] { return pellwickIsExist(kSettings); }},
        {"size", [&] { return pellwickGetSize(kSettings) != 0; }},
        {"raw page", [&] { return isDone(pellwickReadRawPage(0, 0, buffer.data())); }},
        {"first page", [&] { return isDone(pellwickFirstRawPageNumber(0, &first), 3); }}};
    const auto prepare = [&] {
        ASSERT_TRUE(pellwickOpen(L"E"));
        pellwickRemoveEntry(kOther);
        ASSERT_EQ(write(content), 0);
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        unplugDuring(prepare, call);
    }
}

TEST_F(OpenMeter, AHandledMediumErrorForgetsTheMeterAndIsToldOnceByMultiply3) {
    pellwickGetMeterCount();
    ASSERT_TRUE(pellwickOpen(L"E"));
    EXPECT_EQ(VKX::handleMediaError(Result::Damaged), Result::Damaged);
    EXPECT_EQ(VKX::checkDeviceOpen(), Result::Ok);
    EXPECT_EQ(pellwickMultiply3(5), 15);

    EXPECT_EQ(VKX::handleMediaError(Result::MediumError), Result::MediumError);
    EXPECT_EQ(VKX::checkDeviceOpen(), Result::NotOpen);
    EXPECT_TRUE(VKX::exportState.meterList.empty());
    EXPECT_EQ(pellwickMultiply3(5), 14);
    EXPECT_EQ(pellwickMultiply3(1 << 30), -(1 << 30));
}

}  // namespace

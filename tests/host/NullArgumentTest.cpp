#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "Exports.h"
#include "FreshLibrary.h"
#include "support/FlatImage.h"
#include "support/MemoryFlash.h"
#include "support/SimulatedWindows.h"

namespace {

namespace flat = support::flat;
using support::ByteVector;
using support::MemoryFlash;

constexpr const wchar_t* kSettings = L"A:0/Settings.arch";
constexpr const wchar_t* kNotCreated = L"A:0/Serial/Serial.arch";

struct Call {
    const char* name;
    std::function<std::int32_t()> answer;
    std::int32_t expected;
};

void expectAnswers(const std::vector<Call>& calls) {
    for (const Call& call : calls) EXPECT_EQ(call.answer(), call.expected) << call.name;
}

// What getMeterDescription leaves in the host's buffers.
struct Description {
    std::array<wchar_t, PELLWICK_VENDOR_LENGTH> vendor;
    std::array<wchar_t, PELLWICK_PRODUCT_LENGTH> product;
    std::array<wchar_t, PELLWICK_REVISION_LENGTH> revision;
    std::array<wchar_t, PELLWICK_SERIAL_LENGTH> serial;
    std::uint16_t vid;
    std::uint16_t pid;
    std::uint8_t driveCount;
    std::array<std::uint16_t, PELLWICK_MAX_DRIVES> drives;
};

// Describes meter 0 into `out`, with the buffer in position `missing` left out.
bool describeWithout(std::size_t missing, Description& out) {
    const auto unless = [missing](std::size_t position, auto* buffer) {
        return position == missing ? nullptr : buffer;
    };
    return pellwickGetMeterDescription(
        0, unless(0, out.vendor.data()), unless(1, out.product.data()),
        unless(2, out.revision.data()), unless(3, out.serial.data()), unless(4, &out.vid),
        unless(5, &out.pid), unless(6, &out.driveCount), unless(7, out.drives.data()));
}

class NullArguments : public testing::Test {
protected:
    ~NullArguments() override {
        pellwickClose();
        EXPECT_TRUE(windows.allReleased());
    }

    // Opens a device that holds a copy of this memory, as openFile would in the matching mode.
    MemoryFlash& install(const ByteVector& memory) {
        auto device = std::make_unique<MemoryFlash>(VHQ::kAT45DB642);
        device->memory() = memory;
        MemoryFlash& flash = *device;
        EXPECT_TRUE(flash.open());
        EXPECT_TRUE(VKX::installDevice(std::move(device), true));
        return flash;
    }

    support::SimulatedWindows windows;
    support::FreshLibrary library;
    support::SimulatedDrive& meter = windows.attachMeter('E');
    ByteVector bytes = ByteVector(flat::kPageBytes, 0x5A);
};

TEST_F(NullArguments, OfTheMeterCallsAreRefusedWithNothingMoved) {
    ASSERT_EQ(pellwickGetMeterCount(), 1U);
    for (std::size_t missing = 0; missing < 8; ++missing) {
        SCOPED_TRACE(missing);
        Description untouched;
        std::memset(&untouched, 0x5A, sizeof untouched);
        Description out = untouched;
        EXPECT_FALSE(describeWithout(missing, out));
        EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    }

    std::uint32_t size = 0;
    expectAnswers({
        {"download", [&] { return pellwickDownload(nullptr, bytes.data(), 1056); }, false},
        {"upload from no drive", [&] { return pellwickUpload(nullptr, bytes.data(), &size); },
         false},
        {"upload of the size", [] { return pellwickUpload(L"E", nullptr, nullptr); }, false},
    });
    EXPECT_EQ(meter.counts.writes, 0U);
    EXPECT_EQ(meter.counts.reads, 0U);

    EXPECT_EQ(VKX::exportState.busyMarker, nullptr);
    EXPECT_TRUE(pellwickUpload(L"E", nullptr, &size));
    EXPECT_EQ(size, 8192U * 1056);
}

// An open call that fails still makes the transfers refuse, also when it names nothing.
TEST_F(NullArguments, OfTheOpenCallsOpenNothingAndStillEndTheTransfers) {
    const Call opens[] = {{"open", [] { return pellwickOpen(nullptr); }, false},
                          {"openFile", [] { return pellwickOpenFile(nullptr, 'A'); }, 0}};
    for (const Call& open : opens) {
        SCOPED_TRACE(open.name);
        support::FreshLibrary::reload();
        ASSERT_EQ(pellwickGetMeterCount(), 1U);
        EXPECT_EQ(open.answer(), open.expected);
        EXPECT_EQ(VKX::exportState.device, nullptr);
        EXPECT_EQ(meter.counts.reads, 0U);

        std::uint32_t size = 0;
        EXPECT_FALSE(pellwickUpload(L"E", nullptr, &size));
        EXPECT_FALSE(pellwickDownload(L"E", bytes.data(), 1056));
        EXPECT_EQ(size, 0U);
        EXPECT_EQ(meter.counts.writes, 0U);
    }
}

TEST_F(NullArguments, OfTheDeviceCallsAreRefusedWithNothingMovedOrChanged) {
    MemoryFlash& flash = install(flat::formattedImage());
    const ByteVector content = support::randomBytes(100, 1);
    ASSERT_EQ(pellwickWriteEntry(kSettings, content.data(), content.size()), 0);
    flash.resetCounters();

    std::uint32_t count = 7;
    expectAnswers({
        {"diskInfo count", [&] { return pellwickDiskInfo(0, nullptr, &count); }, 2},
        {"diskInfo size", [&] { return pellwickDiskInfo(0, &count, nullptr); }, 2},
        {"firstRawPageNumber", [] { return pellwickFirstRawPageNumber(0, nullptr); }, 2},
        {"readRawPage", [] { return pellwickReadRawPage(0, 0, nullptr); }, 2},
        {"createEntry", [] { return pellwickCreateEntry(nullptr); }, 2},
        {"removeEntry", [] { return pellwickRemoveEntry(nullptr); }, 2},
        {"writeEntry name", [&] { return pellwickWriteEntry(nullptr, bytes.data(), 1); }, 2},
        {"writeEntry data", [] { return pellwickWriteEntry(kNotCreated, nullptr, 1); }, 2},
        {"readEntry name", [&] { return pellwickReadEntry(nullptr, bytes.data(), 0, 1); }, 2},
        {"readEntry buffer", [] { return pellwickReadEntry(kSettings, nullptr, 0, 1); }, 2},
        {"readEntry of nothing", [] { return pellwickReadEntry(kSettings, nullptr, 100, 0); }, 0},
        {"isExist", [] { return pellwickIsExist(nullptr); }, false},
        {"getSize", [] { return static_cast<std::int32_t>(pellwickGetSize(nullptr)); }, 2},
        {"writeRawPage on a FLAT partition", [] { return pellwickWriteRawPage(0, 0, nullptr); },
         19},
    });
    EXPECT_EQ(count, 7U);
    EXPECT_EQ(flash.counters().programs(), 0U);
    EXPECT_FALSE(pellwickIsExist(kNotCreated));

    MemoryFlash& raw = install(ByteVector(flat::kPages * flat::kPageBytes, 0xFF));
    raw.resetCounters();
    EXPECT_EQ(pellwickWriteRawPage(0, 0, nullptr), 2);
    EXPECT_EQ(pellwickReadRawPage(0, 0, nullptr), 2);
    EXPECT_EQ(raw.counters().programs() + raw.counters().reads(), 0U);
}

}  // namespace

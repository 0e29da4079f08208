/*
 * Runs the export calls that count and describe meters over simulated Windows drives. Counting
 * builds a list, and a description is then asked for by its index in that list, so each test
 * counts before it describes. The tests settle which drives make up a meter, in which order their
 * letters come, and what is refreshed between two counts. The last one looks at the device tree
 * calls beneath.
 */
#include <gtest/gtest.h>

#include <array>

#include "Exports.h"
#include "FreshLibrary.h"
#include "support/SimulatedWindows.h"
#include "win32/CweDiskEnumerator.h"

namespace {

using namespace std::string_literals;
using namespace support;
using VKX::CweDiskEnumerator;

// Buffers of exactly the promised sizes, each filled with '?' before the call.
struct Description {
    // The member initialisers have filled the buffers before this body passes them on, so a
    // surviving '?' shows what the call left alone.
    explicit Description(std::uint32_t index) {
        std::array<std::uint16_t, 8> drives;
        drives.fill('?');
        found = pellwickGetMeterDescription(index, vendor.data(), product.data(), revision.data(),
                                            serial.data(), &vid, &pid, &driveCount, drives.data());
        letters.assign(drives.begin(), drives.end());
    }

    bool found;
    std::wstring vendor = std::wstring(8, '?'), product = std::wstring(16, '?'),
                 revision = std::wstring(4, '?'), serial = std::wstring(16, '?');
    std::uint16_t vid = '?', pid = '?';
    std::uint8_t driveCount = '?';
    std::string letters;
};

class Enumeration : public testing::Test {
protected:
    // This body runs before the members are destroyed, so whatever the calls opened must be
    // released already, without help from the library's reset.
    ~Enumeration() override { EXPECT_TRUE(windows.allReleased()); }

    SimulatedWindows windows;
    FreshLibrary library;
};

TEST_F(Enumeration, ListsEachMeterOnceWithTheStringsOfItsFirstDrive) {
    windows.attachMeter('C', 1).removable = false;
    windows.attachStick('D');
    const SimulatedDrive& first = windows.attachMeter('E', 1);
    windows.attachMeter('F', 1).diskId = LR"(SCSI\DISK&VEN_A&PROD_B&REV_C\S&1)";
    windows.attachLun('G', first, 1).diskId = LR"(USBSTOR\DISK&VEN_A&PROD_B&REV_C\S&1)";
    windows.attachMeter('H', 1).usbId.clear();
    windows.attachMeter('I', 1).diskId.clear();
    // E and G are one meter and F is another, although its id yields no strings. The fixed drive
    // C, the stick D and the drives H and I, each lacking an id, do not count.
    ASSERT_EQ(pellwickGetMeterCount(), 2);

    const Description meter(0);
    EXPECT_TRUE(meter.found);
    EXPECT_EQ(meter.vendor, L"ACME\0\0\0\0"s);
    EXPECT_EQ(meter.product, L"METER" + std::wstring(11, 0));
    // A text that fills its buffer has no terminator; shorter ones are padded with zeros to the
    // end.
    EXPECT_EQ(meter.revision, L"1.00");
    EXPECT_EQ(meter.serial, L"SN-E" + std::wstring(12, 0));
    EXPECT_EQ(meter.vid, PELLWICK_METER_VENDOR_ID);
    EXPECT_EQ(meter.pid, 0x00B2);
    EXPECT_EQ(meter.driveCount, 2);
    EXPECT_EQ(meter.letters, "EG\0\0\0\0\0\0"s);

    EXPECT_EQ(Description(1).vendor, std::wstring(8, 0));
    EXPECT_STREQ(Description(1).letters.c_str(), "F");

    const Description beyond(2);
    EXPECT_FALSE(beyond.found);
    EXPECT_EQ(beyond.vendor, L"????????");
    EXPECT_EQ(beyond.letters, "????????");
}

// The LUN is used as a position in the list so far, and one beyond its end goes to the front. With
// the LUNs 2, 1, 0 the list grows from E to EF to GEF, so it is not sorted.
TEST_F(Enumeration, DrivesAreInsertedByTheirLun) {
    const struct {
        std::vector<int> luns;
        const char* letters;
    } cases[] = {{{1, 0}, "FE"},
                 {{2, 0, 1}, "FGE"},
                 {{2, 1, 0}, "GEF"},
                 {{0, 2}, "FE"},
                 {{0, 1, 2, 3, 4, 5, 6, 7, 8}, "EFGHIJKL"}};
    for (const auto& c : cases) {
        windows.drives.clear();
        SimulatedDrive& model = windows.attachMeter('D', 1);
        // This drive only lends its identity to the others; being fixed, it is not listed itself.
        model.removable = false;
        char letter = 'E';
        for (const int lun : c.luns) windows.attachLun(letter++, model, lun);
        ASSERT_EQ(pellwickGetMeterCount(), 1);
        EXPECT_STREQ(Description(0).letters.c_str(), c.letters);
        // The ninth drive is counted, though only eight letters fit.
        EXPECT_EQ(Description(0).driveCount, c.luns.size());
    }
}

TEST_F(Enumeration, TheListIsTheLastCountsButTheLettersAreCurrent) {
    SimulatedDrive& unplugged = windows.attachMeter('E', 1);
    windows.attachMeter('F', 1);
    ASSERT_EQ(pellwickGetMeterCount(), 2);
    unplugged.pluggedIn = false;
    // The strings come from the list made by the last count, while the drives are looked up anew,
    // which leaves none for this meter.
    EXPECT_STREQ(Description(0).serial.c_str(), L"SN-E");
    EXPECT_EQ(Description(0).driveCount, 0);
    EXPECT_EQ(pellwickGetMeterCount(), 1);
    EXPECT_STREQ(Description(0).serial.c_str(), L"SN-F");
}

// Two failed queries look alike, so comparing their results would match the stick with the meter.
TEST_F(Enumeration, ADriveWithoutANumberIsNotTakenForAMeterWithoutOne) {
    windows.attachMeter('E', 1).faults.numberQueryFails = true;
    windows.attachStick('F').faults.numberQueryFails = true;
    EXPECT_EQ(pellwickGetMeterCount(), 0);
}

TEST_F(Enumeration, TheDisksOfAMeterAreSiblings) {
    windows.attachLun('F', windows.attachMeter('E', 1), 1);
    const auto diskOf = [](const wchar_t* root) {
        return CweDiskEnumerator::diskDeviceInstance(CweDiskEnumerator::storageDeviceNumber(root));
    };
    EXPECT_EQ(CweDiskEnumerator().enumerateMeters().at(0).diskInstance, diskOf(L"E:\\"));
    EXPECT_EQ(CweDiskEnumerator::siblingDeviceInstance(diskOf(L"E:\\")), diskOf(L"F:\\"));
    // The last sibling has no next one, which gives 0.
    EXPECT_EQ(CweDiskEnumerator::siblingDeviceInstance(diskOf(L"F:\\")), 0);
}

}  // namespace

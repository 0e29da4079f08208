/*
 * Checks how Windows device ids are taken apart: a storage id into vendor, product, revision,
 * serial and LUN, and a USB id into one 32-bit number. Tables pair ids, many of them malformed,
 * with the expected results. No case expects an error: what cannot be read comes out as an empty
 * field or 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DeviceIds.h"

namespace {

TEST(DeviceIds, AStorageIdGivesItsFieldsUpToTheFirstMissingMarker) {
    // The four fields are joined with `|` so that one comparison covers them. Markers are looked
    // for in order, each behind the one before: in the fourth case the early `REV_0` and `PROD_0`
    // are passed over, and the revision `C&D` runs up to the backslash. The serial ends at the
    // last ampersand and the LUN follows it.
    const struct {
        std::wstring id, fields;
        std::uint32_t lun;
    } cases[] = {{LR"(USBSTOR\DISK&VEN_ACME&PROD_METER&REV_1.00\0123456789&0)",
                  L"ACME|METER|1.00|0123456789", 0},
                 {LR"(USBSTOR\DISK&VEN_A&PROD_B&REV_C\7&2A3B4C5D&12)", L"A|B|C|2A3B4C5D", 12},
                 {LR"(USBSTOR\DISK&VEN_&PROD_&REV_\7&1&0&SN&010x)", L"|||SN", 10},
                 {LR"(USBSTOR\REV_0&PROD_0&VEN_A&PROD_B&REV_C&D\S&1)", L"A|B|C&D|S", 1},
                 {LR"(SCSI\DISK&VEN_A&PROD_B&REV_C\S&1)", L"|||", 0},
                 {LR"(USBSTOR\DISK&PROD_B&REV_C\S&1)", L"|||", 0},
                 {LR"(USBSTOR\DISK&VEN_A&REV_C\S&1)", L"A|||", 0},
                 {LR"(USBSTOR\DISK&VEN_A&PROD_B&C\S&1)", L"A|B||", 0},
                 {LR"(USBSTOR\DISK&VEN_A&PROD_B&REV_C&1)", L"A|B||", 0},
                 {LR"(USBSTOR\DISK&VEN_A&PROD_B&REV_C\1)", L"A|B|C|", 0},
                 {LR"(USBSTOR\DISK&VEN_A&PROD_B&REV_C\S&)", L"A|B|C|S", 0},
                 {LR"(USBSTOR\DISK&VEN_A)", L"|||", 0},
                 {L"", L"|||", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.id));
        // Without a terminator, so that the sanitizer sees a read beyond the id.
        const std::vector<wchar_t> exact(c.id.begin(), c.id.end());
        const std::wstring_view id(exact.data(), exact.size());
        const VKX::CceMeterDescription meter = VKX::parseStorageId(id);
        EXPECT_EQ(meter.vendor + L'|' + meter.product + L'|' + meter.revision + L'|' + meter.serial,
                  c.fields);
        EXPECT_EQ(VKX::parseLun(id), c.lun);
    }
}

// Blanks, one sign and then digits are read up to the first other character, and a number beyond
// the range of an int stops at its limit. The result is then taken as unsigned, so -2 becomes
// 0xFFFFFFFE.
TEST(DeviceIds, TheLunIsReadAsAnIntOfTheRuntime) {
    const struct {
        const wchar_t* lun;
        std::uint32_t value;
    } cases[] = {{L"7", 7},
                 {L" \t+12x", 12},
                 {L"-2", 0xFFFFFFFE},
                 {L"-0", 0},
                 {L"2147483647", 2147483647},
                 {L"2147483648", 2147483647},
                 {L"99999999999999999999", 2147483647},
                 {L"-2147483648", 0x80000000},
                 {L"-99999999999999999999", 0x80000000},
                 {L"+-1", 0},
                 {L"x1", 0},
                 {L"", 0}};
    for (const auto& c : cases) {
        const std::wstring id = std::wstring(LR"(USBSTOR\DISK&VEN_A&PROD_B&REV_C\S&)") + c.lun;
        EXPECT_EQ(VKX::parseLun(id), c.value) << id;
    }
}

// The vendor fills the upper 16 bits and the product the lower. Of each hexadecimal number the low
// 16 bits remain, so `1fedc` gives 0xFEDC, while one too large for 32 bits gives 0xFFFF even with
// a minus. The product counts only behind a vendor, hence its 0 when the two are swapped.
TEST(DeviceIds, AUsbIdGivesItsVendorAndProduct) {
    const struct {
        const wchar_t* id;
        std::uint32_t vidPid;
    } cases[] = {{LR"(USB\VID_00A1&PID_00B2\5&1A2B&0&2)", 0x00A100B2},
                 {LR"(USB\VID_1fedc&PID_3ba98)", 0xFEDCBA98},
                 {LR"(USB\VID_1000000A1&PID_1)", 0xFFFF0001},
                 {LR"(USB\VID_-2&PID_ 0x1F)", 0xFFFE001F},
                 {LR"(USB\VID_-100000000&PID_+0xg)", 0xFFFF0000},
                 {LR"(USB\PID_0002&VID_0001)", 0x00010000},
                 {LR"(USB\ROOT_HUB&PID_00B2)", 0},
                 {LR"(HID\VID_00A1&PID_00B2)", 0},
                 {LR"(USB\VID_)", 0},
                 {L"", 0}};
    for (const auto& c : cases) EXPECT_EQ(VKX::parseVidPid(c.id), c.vidPid) << c.id;
}

}  // namespace

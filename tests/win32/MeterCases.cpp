#include <algorithm>
#include <numeric>

#include "RedirectedImports.h"
#include "TestHost.h"
#include "support/FlatImage.h"
#include "support/SimulatedWindows.h"

namespace {

using namespace support;

constexpr const wchar_t* kSettings = L"A:0/Settings.arch";

// The computer on which the DLL finds itself.
struct Computer : SimulatedWindows {
    explicit Computer(const testhost::Dll& dll) : imports(dll.module) {}
    ~Computer() { CHECK(allReleased()); }

    testhost::RedirectedImports imports;
};

std::vector<int> reports;

void PELLWICK_CALL hear(std::int32_t percent) {
    reports.push_back(percent);
}

}  // namespace

DLL_CASE(TheRealServicesShowNoMeter) {
    CHECK_EQUAL(dll.getMeterCount(), 0);
    CHECK(!dll.open(L"Q"));
    CHECK_EQUAL(dll.multiply3(1 << 30), -(1 << 30));
}

DLL_CASE(AMeterIsFoundAndDescribed) {
    Computer computer(dll);
    computer.attachStick('D');
    SimulatedDrive& first = computer.attachMeter('E', 1);
    computer.attachLun('F', first, 0);
    first.diskId.back() = L'1';
    CHECK_EQUAL(dll.getMeterCount(), 1);

    wchar_t vendor[8], product[16], revision[4], serial[16];
    std::uint16_t vid = 0, pid = 0, drives[8];
    std::uint8_t count = 0;
    CHECK(
        !dll.getMeterDescription(1, vendor, product, revision, serial, &vid, &pid, &count, drives));
    CHECK(
        dll.getMeterDescription(0, vendor, product, revision, serial, &vid, &pid, &count, drives));
    CHECK(vendor + (L'|' + std::wstring(revision, 4) + L'|') + product + L'|' + serial ==
          L"ACME|1.00|METER|SN-E");
    CHECK_EQUAL(vid, PELLWICK_METER_VENDOR_ID);
    CHECK_EQUAL(pid, 0x00B2);
    CHECK_EQUAL(count, 2);
    CHECK(std::ranges::equal(drives, std::vector{'F', 'E', '\0', '\0', '\0', '\0', '\0', '\0'}));
}

DLL_CASE(AWholeMemoryGoesIntoAMeterAndComesBack) {
    Computer computer(dll);
    SimulatedDrive& meter = computer.attachMeter('E');
    const ByteVector image = randomBytes(8192 * 1056, 1);
    CHECK_EQUAL(dll.getMeterCount(), 1);
    dll.setProgressCallback(hear);
    CHECK(dll.download(L"e", image.data(), image.size()));
    CHECK(meter.memory() == image);
    std::vector<int> everyPercent(100);
    std::iota(everyPercent.begin(), everyPercent.end(), 1);
    CHECK(reports == everyPercent);

    std::uint32_t size = 0;
    CHECK(dll.upload(L"E", nullptr, &size));
    ByteVector copy(size);
    CHECK(dll.upload(L"E", copy.data(), &size));
    CHECK(copy == image);

    meter.faults.callsUntilUnplugged = 1000;
    CHECK(!dll.upload(L"E", copy.data(), &size));
}

DLL_CASE(AnOpenedMeterServesRawPagesAndEntriesUntilItIsUnplugged) {
    Computer computer(dll);
    SimulatedDrive& meter = computer.attachMeter('E');
    std::uint32_t pageCount = 0, pageSize = 0, first = 0;
    CHECK(dll.open(L"E:"));
    CHECK_EQUAL(dll.diskInfo(0, &pageCount, &pageSize), 0);
    CHECK_EQUAL(pageCount * pageSize, 8650752);
    ByteVector formatted = flat::formattedImage();
    for (const std::uint32_t page : {0, 1, 2}) {
        CHECK_EQUAL(dll.writeRawPage(0, page, flat::pageOf(formatted, page).data()), 0);
    }
    CHECK(dll.close());

    const ByteVector content = randomBytes(1500, 1);
    ByteVector copy(content.size());
    CHECK(dll.open(L"E:"));
    CHECK_EQUAL(dll.firstRawPageNumber(0, &first), 0);
    CHECK_EQUAL(first, 2048);
    CHECK_EQUAL(dll.createEntry(kSettings), 0);
    CHECK_EQUAL(dll.removeEntry(kSettings), 0);
    CHECK_EQUAL(dll.writeEntry(kSettings, content.data(), content.size()), 0);
    CHECK(dll.isExist(kSettings));
    CHECK_EQUAL(dll.readEntry(kSettings, copy.data(), 0, copy.size()), 0);
    CHECK(copy == content);

    meter.faults.callsUntilUnplugged = 10;
    CHECK_EQUAL(dll.writeEntry(kSettings, content.data(), content.size()), 14);
    CHECK_EQUAL(dll.readRawPage(0, 0, copy.data()), 14);
    CHECK(dll.close());

    const TemporaryFile backup(meter.memory());
    CHECK_EQUAL(dll.openFile(backup.widePath().c_str(), 'A'), 1);
    CHECK_EQUAL(dll.getSize(kSettings), 1500);
    CHECK(dll.close());
}

DLL_CASE(TraceLinesAndMessagesAlternateAndEndAsWindowsLinesDo) {
    Computer computer(dll);
    computer.attachMeter('E', kSmallMeterSectors).faults.refusedOpens = 2;
    const std::string refusal =
        "../../../Emulator-PC/commons/sources/hardware/dataflash/ChdMSDDataFlash"
        " :     164 : [D] INVALID_HANDLE_VALUE 32 \r\nINVALID_HANDLE_VALUE 32\r\n";
    CHECK(outputOf([&] { dll.open(L"E"); }) == rawDiskGreeting("\r\n") + refusal + refusal);
    CHECK(computer.sleeps == std::vector<std::uint32_t>(2, 500));
    CHECK(!computer.allReleased());
    CHECK(dll.close());
}

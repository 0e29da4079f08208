#include <algorithm>

#include "TestHost.h"
#include "support/FlatImage.h"

namespace {

namespace flat = support::flat;
using support::ByteVector;
using support::randomBytes;
using support::TemporaryFile;

constexpr const wchar_t* kSettings = L"A:0/Settings.arch";

}  // namespace

DLL_CASE(EveryCallHasAnAnswerWithoutADevice) {
    std::uint8_t page[PELLWICK_PAGE_BYTES] = {};
    std::uint32_t number = 0;
    CHECK_EQUAL(dll.diskInfo(0, &number, &number), 16);
    CHECK_EQUAL(dll.firstRawPageNumber(0, &number), 3);
    CHECK_EQUAL(dll.readRawPage(0, 0, page), 3);
    CHECK_EQUAL(dll.writeRawPage(0, 0, page), 3);
    CHECK_EQUAL(dll.createEntry(kSettings), 16);
    CHECK_EQUAL(dll.removeEntry(kSettings), 16);
    CHECK_EQUAL(dll.writeEntry(kSettings, page, 1), 16);
    CHECK_EQUAL(dll.readEntry(kSettings, page, 0, 1), 16);
    CHECK_EQUAL(dll.getSize(kSettings), 16);
    CHECK(!dll.isExist(kSettings));
    CHECK(dll.close());
}

DLL_CASE(RawPagesFormatABlankImage) {
    const TemporaryFile file(ByteVector(flat::kPages * flat::kPageBytes, 0xFF));
    CHECK_EQUAL(dll.openFile(file.widePath().c_str(), 'A'), 0);
    CHECK_EQUAL(dll.openFile(file.widePath().c_str(), 'B'), 1);

    std::uint32_t pageCount = 0;
    std::uint32_t pageSize = 0;
    CHECK_EQUAL(dll.diskInfo(0, &pageCount, &pageSize), 0);
    CHECK_EQUAL(pageCount, 8192);
    CHECK_EQUAL(pageSize, 1056);

    ByteVector formatted = flat::formattedImage();
    ByteVector page(flat::kPageBytes);
    for (const std::uint32_t number : {0, 1, 2}) {
        std::copy_n(flat::pageOf(formatted, number).begin(), 1054, page.begin());
        CHECK_EQUAL(dll.writeRawPage(0, number, page.data()), 0);
    }
    CHECK_EQUAL(dll.writeRawPage(0, 0x10001, page.data()), 6);
    CHECK_EQUAL(dll.readRawPage(0, 8191, page.data()), 9);
    CHECK_EQUAL(dll.readRawPage(0, 0, page.data()), 0);
    CHECK(page == flat::headerPage());
    CHECK(dll.close());
    CHECK(file.read() == formatted);

    std::uint32_t first = 0;
    CHECK_EQUAL(dll.openFile(file.widePath().c_str(), 'A'), 1);
    CHECK_EQUAL(dll.firstRawPageNumber(0, &first), 0);
    CHECK_EQUAL(first, 2048);
    CHECK_EQUAL(dll.writeRawPage(0, first, page.data()), 19);
    CHECK(dll.close());
}

DLL_CASE(AnEntryIsStoredInTheFormatAndSurvivesReopening) {
    ByteVector expected = flat::formattedImage();
    const TemporaryFile file(expected);
    const ByteVector content = randomBytes(1500, 1);
    CHECK_EQUAL(dll.openFile(file.widePath().c_str(), 'A'), 1);
    CHECK_EQUAL(dll.createEntry(kSettings), 0);
    CHECK_EQUAL(dll.createEntry(kSettings), 4);
    CHECK_EQUAL(dll.writeEntry(kSettings, content.data(), content.size()), 0);
    CHECK_EQUAL(dll.writeEntry(kSettings, content.data(), 0xFFFFFFFF), 15);
    CHECK(dll.close());

    auto entries = flat::meterEntries();
    flat::putPage(expected, 0x700, flat::directoryPage(entries, 1));
    entries[1].created = true;
    flat::putPage(expected, 0x701, flat::directoryPage(entries, 2));
    flat::putPage(expected, 0x500, flat::dataPage(ConstBytes(content).first(1024), 3));
    flat::putPage(expected, 0x501, flat::dataPage(ConstBytes(content).subspan(1024), 4));
    entries[1].size = 1500;
    flat::putPage(expected, 0x702, flat::directoryPage(entries, 5));
    CHECK(file.read() == expected);

    ByteVector tail(500);
    CHECK_EQUAL(dll.openFile(file.widePath().c_str(), 'A'), 1);
    CHECK(dll.isExist(kSettings));
    CHECK_EQUAL(dll.getSize(kSettings), 1500);
    CHECK_EQUAL(dll.readEntry(kSettings, tail.data(), 1000, 500), 0);
    CHECK(std::ranges::equal(tail, ConstBytes(content).last(500)));
    CHECK_EQUAL(dll.readEntry(kSettings, tail.data(), 1000, 0xFFFFFFFF), 6);
    CHECK_EQUAL(dll.readEntry(kSettings, tail.data(), 1501, 0), 17);
    CHECK_EQUAL(dll.removeEntry(kSettings), 0);
    CHECK(!dll.isExist(kSettings));
    CHECK(dll.close());
}

DLL_CASE(AStringThatDoesNotConvertDoesNotPassForItsPrefix) {
    const TemporaryFile file(flat::formattedImage());
    CHECK_EQUAL(dll.openFile((file.widePath() + L"\u0416").c_str(), 'A'), 0);
    CHECK_EQUAL(dll.openFile(file.widePath().c_str(), 'A'), 1);
    CHECK_EQUAL(dll.createEntry(L"A:0/.bagel\u0416"), 2);
    CHECK(!dll.isExist(L"A:0/.bagel"));
    CHECK(dll.close());
}

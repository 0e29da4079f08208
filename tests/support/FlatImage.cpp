#include "support/FlatImage.h"

#include <algorithm>

namespace support::flat {
namespace {

void appendLittle(ByteVector& bytes, std::uint32_t value, int width) {
    for (int byte = 0; byte < width; ++byte) bytes.push_back(value >> (8 * byte));
}

void appendText(ByteVector& bytes, std::string text, std::size_t width) {
    text.resize(width, '\0');
    for (const char character : text) bytes.push_back(character);
}

}  // namespace

std::vector<Entry> meterEntries() {
    return {{".bagel", 0x600},
            {"Settings.arch", 0x500},
            {"DescObj/.metadata", 0x400},
            {"DescObj/desc.arch", 0x400},
            {"DescMeasPt/.metadata", 0x400},
            {"DescMeasPt/desc.arch", 0x400},
            {"Consts/consts.arch", 0x400},
            {"Consts/.metadata", 0x400},
            {"Serial/Serial.arch", 0x400},
            {"Calibration/Coefs.arch", 0x400}};
}

void seal(Bytes page) {
    const std::uint16_t crc = referenceModbus(page.first(page.size() - 2));
    page[page.size() - 2] = crc >> 8;
    page[page.size() - 1] = crc & 0xFF;
}

ByteVector sealedPage(ConstBytes body, std::uint32_t sequence, std::uint16_t type) {
    ByteVector page = copyOf(body);
    page.resize(1048, 0xFF);
    appendLittle(page, sequence, 4);
    appendLittle(page, type, 2);
    page.resize(kPageBytes);
    seal(page);
    return page;
}

ByteVector headerPage(const std::string& name, std::uint32_t copyPage, std::uint32_t lastRing) {
    ByteVector body;
    appendText(body, "FLAT", 8);
    appendText(body, name, 64);
    for (const std::uint32_t field : {0U, lastRing, 0U, copyPage, 7U, 0U}) {
        appendLittle(body, field, 4);
    }
    return sealedPage(body, 0xFFFFFFFF, 0xF000);
}

ByteVector directoryPage(const std::vector<Entry>& entries, std::uint32_t sequence) {
    ByteVector body;
    for (const Entry& entry : entries) {
        appendText(body, entry.name, 26);
        appendLittle(body, entry.firstPage, 2);
        body.push_back(entry.created ? 0x00 : 0xFF);
        appendLittle(body, entry.size, 3);
    }
    return sealedPage(body, sequence, 0xF100);
}

ByteVector dataPage(ConstBytes payload, std::uint32_t sequence) {
    ByteVector filled = copyOf(payload);
    filled.resize(1024, 0xFF);
    ByteVector page;
    for (std::size_t quarter = 0; quarter < 4; ++quarter) {
        page.resize(page.size() + 258);
        std::copy_n(&filled[256 * quarter], 256, &page[264 * quarter]);
        seal(Bytes(page).last(258));
        appendLittle(page, 0xFFFF, 2);
        appendLittle(page, quarter < 3 ? sequence : 0xF102, 4);
    }
    seal(page);
    return page;
}

Bytes pageOf(Bytes memory, std::size_t number) {
    return memory.subspan(number * kPageBytes, kPageBytes);
}

void putPage(Bytes memory, std::size_t number, ConstBytes page) {
    std::ranges::copy(page, pageOf(memory, number).begin());
}

void format(Bytes memory) {
    putPage(memory, 0, headerPage());
    putPage(memory, 1, directoryPage({}, 0xFFFFFFFF));
    putPage(memory, kHeaderCopyPage, headerPage());
}

ByteVector formattedImage() {
    ByteVector memory(kPages * kPageBytes, 0xFF);
    format(memory);
    return memory;
}

}  // namespace support::flat

#include "DeviceIds.h"

#include <algorithm>
#include <limits>

namespace VKX {
namespace {

using Text = std::wstring_view;

// Both are empty when the marker is missing.

Text before(Text text, Text marker) {
    const std::size_t at = text.find(marker);
    return at == Text::npos ? Text() : text.substr(0, at);
}

Text after(Text text, Text marker) {
    const std::size_t at = text.find(marker);
    return at == Text::npos ? Text() : text.substr(at + marker.size());
}

// A number as the C runtime reads one: blanks, a sign, then digits up to the first that is not
// one. The magnitude stops growing once it leaves 32 bits, which is all that the readers below
// need to know of an overflow.
struct NumberText {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

constexpr std::uint64_t kBeyond32Bits = std::uint64_t{1} << 32;

bool isBlank(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

int digitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'z') return c - L'a' + 10;
    if (c >= L'A' && c <= L'Z') return c - L'A' + 10;
    return std::numeric_limits<int>::max();
}

bool startsWithHexPrefix(Text text) {
    return text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X') &&
           digitValue(text[2]) < 16;
}

NumberText readNumber(Text text, int base) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    NumberText number;
    if (!text.empty() && (text.front() == L'+' || text.front() == L'-')) {
        number.negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    if (base == 16 && startsWithHexPrefix(text)) text.remove_prefix(2);
    for (const wchar_t c : text) {
        const int digit = digitValue(c);
        if (digit >= base) break;
        number.magnitude = std::min(number.magnitude * base + digit, kBeyond32Bits);
    }
    return number;
}

// As `_wtoi` answers: a 32-bit int that stops at its limits, here in its unsigned form.
std::uint32_t wtoiOf(Text text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const NumberText number = readNumber(text, 10);
    const auto magnitude = static_cast<std::int64_t>(number.magnitude);
    const std::int64_t value =
        number.negative ? -std::min(magnitude, kMax + 1) : std::min(magnitude, kMax);
    return static_cast<std::uint32_t>(value);
}

// As `wcstoul` answers with a 32-bit long: all ones beyond the range, and negative text wraps.
std::uint32_t wcstoulOf(Text text, int base) {
    const NumberText number = readNumber(text, base);
    if (number.magnitude >= kBeyond32Bits) return std::numeric_limits<std::uint32_t>::max();
    const auto magnitude = static_cast<std::uint32_t>(number.magnitude);
    return number.negative ? 0U - magnitude : magnitude;
}

struct StorageIdFields {
    Text vendor, product, revision, serial, lun;
};

StorageIdFields splitStorageId(Text id) {
    if (id.find(L"USBSTOR") == Text::npos) return {};
    const Text vendor = after(id, L"VEN_");
    const Text product = after(vendor, L"PROD_");
    const Text revision = after(product, L"REV_");

    // Windows makes up a prefix for a device that has no unique serial.
    Text serial = after(revision, L"\\");
    while (serial.find(L'&') != serial.rfind(L'&')) serial = after(serial, L"&");

    return {before(vendor, L"&"), before(product, L"&"), before(revision, L"\\"),
            before(serial, L"&"), after(serial, L"&")};
}

}  // namespace

CceMeterDescription parseStorageId(std::wstring_view id) {
    const StorageIdFields fields = splitStorageId(id);
    CceMeterDescription description;
    description.vendor = fields.vendor;
    description.product = fields.product;
    description.revision = fields.revision;
    description.serial = fields.serial;
    return description;
}

std::uint32_t parseLun(std::wstring_view id) {
    return wtoiOf(splitStorageId(id).lun);
}

std::uint32_t parseVidPid(std::wstring_view id) {
    if (id.find(L"USB") == Text::npos) return 0;
    const Text vendor = after(id, L"VID_");
    const Text product = after(vendor, L"PID_");
    return wcstoulOf(vendor, 16) << 16 | (wcstoulOf(product, 16) & 0xFFFF);
}

}  // namespace VKX

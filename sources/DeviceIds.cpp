#include "DeviceIds.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <string>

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

// Saturates at 32 bits on every platform.
std::uint32_t leadingNumber(Text text, int base) {
    const unsigned long long number = std::wcstoull(std::wstring(text).c_str(), nullptr, base);
    return std::min<unsigned long long>(number, std::numeric_limits<std::uint32_t>::max());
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
    return leadingNumber(splitStorageId(id).lun, 10);
}

std::uint32_t parseVidPid(std::wstring_view id) {
    if (id.find(L"USB") == Text::npos) return 0;
    const Text vendor = after(id, L"VID_");
    const Text product = after(vendor, L"PID_");
    return leadingNumber(vendor, 16) << 16 | (leadingNumber(product, 16) & 0xFFFF);
}

}  // namespace VKX

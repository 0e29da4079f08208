// The instance ids that a USB device may give itself.

#include <string>

#include "DeviceIds.h"
#include "Input.h"

namespace {

// Builds an id piece by piece, with these words on offer, until the input is used up, and hands
// the same string to three parsers. Only the fields from parseStorageId are checked against the
// id.
constexpr const wchar_t* kWords[] = {L"USBSTOR\\DISK&VEN_",
                                     L"USBSTOR",
                                     L"USB\\VID_",
                                     L"VEN_",
                                     L"&PROD_",
                                     L"&REV_",
                                     L"&PID_",
                                     L"&",
                                     L"\\",
                                     L"0",
                                     L"00A1",
                                     L"-",
                                     L"0x",
                                     L"9999999999999999999"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    std::wstring id;
    while (input.hasMore()) id += input.text<std::wstring>(kWords);

    const VKX::CceMeterDescription meter = VKX::parseStorageId(id);
    // An empty field passes, because find returns 0 for an empty string. A field that was altered,
    // or joined from two places, fails unless the id happens to hold that text as well.
    for (const std::wstring& field : {meter.vendor, meter.product, meter.revision, meter.serial}) {
        fuzz::expect(id.find(field) != std::wstring::npos, "a field is a piece of the id");
    }
    fuzz::tolerate(VKX::parseLun(id));
    fuzz::tolerate(VKX::parseVidPid(id));
    return 0;
}

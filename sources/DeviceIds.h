#pragma once

// Reads the instance ids of Windows devices:
//
//     USBSTOR\DISK&VEN_vendor&PROD_product&REV_revision\[prefix&]serial&lun    a USB disk
//     USB\VID_vendor&PID_product\...                                           a USB device
//
// The device chooses much of its id, so any text is accepted: from the first marker that is
// missing, the fields are empty or 0.

#include <cstdint>
#include <string_view>

#include "CceMeterDescription.h"

namespace VKX {

// Fills the vendor, the product, the revision and the serial.
CceMeterDescription parseStorageId(std::wstring_view id);

std::uint32_t parseLun(std::wstring_view id);

// The vendor id in the high 16 bits, the product id in the low ones.
std::uint32_t parseVidPid(std::wstring_view id);

}  // namespace VKX

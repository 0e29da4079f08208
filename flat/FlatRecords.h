#pragma once

#include <cstdint>

#include "ByteOrder.h"
#include "Result.h"

// Numbered records of up to 1047 bytes, one to a page, behind the meter's rings. A number beyond
// the device, or inside the rings of a mounted file system, is OutOfRange.

// Nor is a record stored over the header's second copy, which the headers may put among the
// record pages.
Result flatWriteRecordPage(std::uint16_t number, ConstBytes record);

// One attempt. A page that is no sound record is a MediumError, with what was read delivered.
Result flatReadRecordPage(std::uint16_t number, Bytes record);

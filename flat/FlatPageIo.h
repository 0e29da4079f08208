#pragma once

#include <cstdint>

#include "FlatPage.h"
#include "IKDataStorage.h"
#include "Result.h"

// Moves FLAT pages to and from any page device. A transfer that the device fails is a MediumError,
// a wrong CRC is CheckFailed. Only pages of the device may be read.

// Tells how the last transfer that used up its attempts went; null until one has. "DAA" is a read.
// "D99" is a write that never verified, "E99" one that also read back as another sound page, and
// "D90" one that the device never took.
inline const char* flatDiagnosticText = nullptr;

// Leaves the page's CRC in the buffer.
Result flatWritePage(VTR::IKDataStorage& device, std::uint16_t page, FlatPageBytes buffer);

// A page that fails its CRC is delivered all the same.
Result flatReadPage(VTR::IKDataStorage& device, std::uint16_t page, FlatPageBytes buffer);

// Writes up to nine times and reads each write back up to nine times. After a MediumError the page
// may hold anything, the new content included.
Result flatWritePageVerified(VTR::IKDataStorage& device, std::uint16_t page, FlatPageBytes buffer);

Result flatReadPageRetry(VTR::IKDataStorage& device, std::uint16_t page, FlatPageBytes buffer);

Result flatReadPart(VTR::IKDataStorage& device, std::uint16_t page, std::uint16_t offset,
                    Bytes part);

// For a part that ends with its own CRC. Retries.
Result flatReadPartChecked(VTR::IKDataStorage& device, std::uint16_t page, std::uint16_t offset,
                           Bytes part);

// What retrying means for every read: up to sixteen attempts, then the code of the last.
template <typename Attempt>
Result flatRetryRead(Attempt attempt) {
    constexpr int kAttempts = 16;
    Result result = attempt();
    for (int made = 1; failed(result) && made < kAttempts; ++made) result = attempt();
    if (failed(result)) flatDiagnosticText = "DAA";
    return result;
}

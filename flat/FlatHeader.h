#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "FlatPage.h"
#include "FlatPageAddress.h"
#include "Result.h"

// A device holds a FLAT partition when page 0 and the copy that it names are equal headers, and
// neither is invalidated.
struct FlatHeader {
    FlatPageBuffer bytes;
};

// The partition's name, where the caller cares for it.
using FlatPartitionName = std::optional<std::string_view>;

void flatBuildHeader(FlatHeader& header, std::string_view name, FlatPageAddress copyPage);

// Only the low 16 bits count as the page.
std::uint32_t flatHeaderCopyPage(const FlatHeader& header);
FlatPageAddress flatSecondCopy(const FlatHeader& header);

// The first page behind the file system's rings, which no entry's content may reach. A field whose
// page would not fit in 32 bits gives the end of the address space instead, not a wrapped page.
std::uint32_t flatFirstRawPage(const FlatHeader& header);

// The file system's end where the headers are not given: the meter's layout ends with the directory
// ring.
inline constexpr std::uint32_t kFlatLayoutEnd = flatRingEnd(kFlatDirectoryRing);

bool flatHeadersMatch(const FlatHeader& a, const FlatHeader& b, FlatPartitionName name = {});

// Reads each copy once and answers page 0's. Pages that read well but make no pair are Damaged.
Expected<FlatHeader> flatReadHeaderPair(FlatPartitionName name = {});

// False for every failure, the device's included.
bool flatHeaderValid(FlatPartitionName name = {});

// For decisions that put the device's content at stake, where one bad read must not deny a
// partition: retries, and then answers page 0's header, NotFound, or MediumError when the device
// will not tell.
Expected<FlatHeader> flatProbeHeaderPair();

// The same answer without the header.
Result flatProbePartition();

// Marks the second copy of a valid pair, so that the device no longer holds a partition.
[[nodiscard]] bool flatInvalidateHeader();

#pragma once

#include <functional>
#include <string_view>

#include "fs/PartitionPages.h"

// The steps of a format that every version takes. After them each logical page lies on the
// physical page of its own number.
namespace VTR {

// The root directory's name in V1 and V2.
inline constexpr std::string_view kLongRootName = "_ROOT_DIRECTORY_";

// Restarts the sequence, and flushes the disk.
Result writeRootDirectoryPage(PartitionPages& pages, std::string_view rootName);

// Chains all logical pages behind the root's.
Result writeFreePages(PartitionPages& pages);

// A system page of copy 0 or 1. Their sequences make copy 0 the current one.
Result writeSystemPage(PartitionPages& pages, PageNumber place, SystemKind kind, unsigned copy,
                       const std::function<void(PageBytes)>& fill);
Result writeMapPage(PartitionPages& pages, PageNumber place, unsigned mapIndex, unsigned copy);

// Sets the descriptor's header for those pages. `ownPages` are the version's system pages.
void describeEmptyFileSystem(PartitionPages& pages, unsigned ownPages);

}  // namespace VTR

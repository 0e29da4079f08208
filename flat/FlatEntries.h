#pragma once

#include <cstdint>
#include <string_view>

#include "FlatDirEntry.h"
#include "Result.h"

// The entries of the mounted volume, by name. No operation adds a name: one that is not listed is
// NotFound. An entry that is not sound is Damaged, and a directory that cannot be read gives the
// code of that read.

// Lookups search page 1 and then the current directory, and find an entry created or not.
Expected<FlatDirEntry> flatLookUp(std::string_view name);
Expected<std::uint32_t> flatFileSize(std::string_view name);
Expected<FlatPageAddress> flatFirstPage(std::string_view name);

// Ok when the entry is created, NotFound when it is not.
Result flatExists(std::string_view name);

// Changes act on the current directory alone and store one directory page.
Result flatCreate(std::string_view name);
Result flatRemove(std::string_view name);

// Never enlarges the entry. Only the low 24 bits of the length count.
Result flatTruncate(std::string_view name, std::uint32_t length);

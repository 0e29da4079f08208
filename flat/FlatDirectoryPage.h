#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "FlatDirEntry.h"
#include "FlatPage.h"

// A directory page in its stored form. Its table ends at the first free slot.
class FlatDirectoryPage {
public:
    // An empty table.
    FlatDirectoryPage();

    FlatPageBytes bytes();

    std::span<FlatDirEntry> entries() { return std::span(slots_).first(entryCount()); }
    std::span<const FlatDirEntry> entries() const { return std::span(slots_).first(entryCount()); }

    friend void flatAddEntry(FlatDirectoryPage& directory, const FlatDirEntry& entry);

private:
    static constexpr std::size_t kSlots = 32;
    static constexpr std::size_t kBytesBehindSlots = kFlatPageBytes - kSlots * sizeof(FlatDirEntry);

    std::size_t entryCount() const;

    std::array<FlatDirEntry, kSlots> slots_;
    [[maybe_unused]] std::array<std::uint8_t, kBytesBehindSlots> fillerAndTrailer_;
};

void flatInitDirectoryPage(FlatDirectoryPage& directory);

// The first entry of that name, or null.
FlatDirEntry* flatFindEntry(FlatDirectoryPage& directory, std::string_view name);

// The table must have a free slot and must not list the name yet.
void flatAddEntry(FlatDirectoryPage& directory, const FlatDirEntry& entry);

// Where the free pages of a ring entry's ring begin: a write lays the entries of a ring out in
// table order, so that is the end of the last of them. None when the table has none in that ring.
FlatPageAddress flatRingFreeAddress(const FlatDirectoryPage& directory, const FlatDirEntry& given);

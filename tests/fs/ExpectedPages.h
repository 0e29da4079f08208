#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "support/MemoryFileSystem.h"

// The pages of V1 and V2, put together byte by byte without the help of the product.
namespace expected {

using support::ByteVector;
using Words = std::vector<unsigned>;

enum Type : std::uint8_t { kIndex = 1, kDirectory = 2, kFree = 3, kData = 4, kSystem = 5 };

constexpr unsigned ref(unsigned page, unsigned slot = 0) {
    return page * 8 + slot;
}

// From `first` to `last`, both included.
Words run(int first, int last, int step = 1);

template <typename T>
std::vector<T> join(std::initializer_list<std::vector<T>> parts) {
    std::vector<T> whole;
    for (const auto& part : parts) whole.insert(whole.end(), part.begin(), part.end());
    return whole;
}

struct Header {
    std::uint8_t bitmap = 0;
    Type type = kFree;
    unsigned next = 0;
    unsigned previous = 0;
};

struct Entry {
    std::string_view name;
    bool isDirectory = false;
    unsigned sequence = 0;
    unsigned parent = 0;
    unsigned nextSibling = 0;
    unsigned firstChild = 0;
    std::uint32_t size = 0;
};

ByteVector directoryEntry(const Entry& entry);
ByteVector rootEntry(unsigned sequence = 0, unsigned firstChild = 0, std::uint32_t size = 0);
ByteVector indexEntry(unsigned next, unsigned previous, Words units);

// The data area of a system page.
ByteVector table(Words entries);

// With its checksum, and zeroes behind the data.
ByteVector page(const Header& header, ByteVector data = {});

using Pages = std::map<unsigned, ByteVector>;

// The root directory, and the free pages behind it.
Pages emptyFileSystem(unsigned logicalPages);

// The rest looks at the flash of a partition, or changes it.

void expectStored(support::MemoryFileSystem& fs, const Pages& pages);

unsigned storedWord(support::MemoryFileSystem& fs, unsigned physical, unsigned offset);

// The page passes its checksum afterwards.
void storeWord(support::MemoryFileSystem& fs, unsigned physical, unsigned offset, unsigned value);

// Head and tail of the directory, index, data and free lists, as pages.
void expectListEnds(support::MemoryFileSystem& fs, const Words& pages);

// A partition of so many 264-byte pages. Beyond 4088 no chip has room for an odd number of them.
support::FileSystemSetup setupOf(unsigned pages, std::uint32_t unitBytes = 32);

}  // namespace expected

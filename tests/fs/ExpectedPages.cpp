#include "fs/ExpectedPages.h"

#include <gtest/gtest.h>

#include "fs/Version.h"

namespace expected {
namespace {

using support::MemoryFileSystem;

ByteVector bigEndian(const Words& words) {
    ByteVector bytes;
    for (const unsigned word : words) {
        bytes.push_back(word >> 8);
        bytes.push_back(word);
    }
    return bytes;
}

void seal(Bytes page) {
    storeBig16(page, 6, support::referenceXmodem(page.subspan(8)));
}

}  // namespace

Words run(int first, int last, int step) {
    Words numbers;
    for (int number = first; (last - number) * step >= 0; number += step) numbers.push_back(number);
    return numbers;
}

ByteVector directoryEntry(const Entry& entry) {
    ByteVector name(entry.name.begin(), entry.name.end());
    name.resize(16);
    return join({bigEndian({entry.sequence, entry.parent, entry.nextSibling, entry.firstChild}),
                 name, bigEndian({entry.isDirectory ? 0x0201U : 0x0101U, 0x0300}),
                 bigEndian({entry.size >> 16, entry.size})});
}

ByteVector rootEntry(unsigned sequence, unsigned firstChild, std::uint32_t size) {
    return directoryEntry({.name = "_ROOT_DIRECTORY_",
                           .isDirectory = true,
                           .sequence = sequence,
                           .firstChild = firstChild,
                           .size = size});
}

ByteVector indexEntry(unsigned next, unsigned previous, Words units) {
    units.resize(12);
    ByteVector bytes = bigEndian({0, next, previous, units[0], 0});
    for (const unsigned unit : std::span(units).subspan(1)) {
        bytes.push_back(unit);
        bytes.push_back(unit >> 8);
    }
    return bytes;
}

ByteVector table(Words entries) {
    entries.resize(128, 0xFFFF);
    return bigEndian(entries);
}

ByteVector page(const Header& header, ByteVector data) {
    data.resize(256);
    ByteVector bytes = join({ByteVector{header.bitmap, header.type},
                             bigEndian({header.next, header.previous, 0}), data});
    seal(bytes);
    return bytes;
}

Pages emptyFileSystem(unsigned logicalPages) {
    Pages pages{{0, page({0x01, kDirectory}, rootEntry())}};
    for (unsigned number = 1; number < logicalPages; ++number) {
        pages[number] = page({0, kFree, ref((number + 1) % logicalPages), ref(number - 1)});
    }
    return pages;
}

void expectStored(MemoryFileSystem& fs, const Pages& pages) {
    ASSERT_EQ(fs.rig().disk().flushSectors(), Result::Ok);
    for (const auto& [number, bytes] : pages) {
        ASSERT_EQ(support::copyOf(fs.storedPage(number)), bytes) << "page " << number;
    }
}

unsigned storedWord(MemoryFileSystem& fs, unsigned physical, unsigned offset) {
    return loadBig16(fs.storedPage(physical), offset);
}

void storeWord(MemoryFileSystem& fs, unsigned physical, unsigned offset, unsigned value) {
    fs.editStoredPage(physical, [=](VTR::PageBytes page) { storeBig16(page, offset, value); });
}

void expectListEnds(MemoryFileSystem& fs, const Words& pages) {
    const VTR::CKPartitionDescriptor& d = *fs.partition().descriptor();
    Words references;
    for (const unsigned number : pages) references.push_back(ref(number));
    EXPECT_EQ((Words{d.directoryHead.value(), d.directoryTail.value(), d.indexHead.value(),
                     d.indexTail.value(), d.dataHead.value(), d.dataTail.value(),
                     d.freeHead.value(), d.freeTail.value()}),
              references);
}

support::FileSystemSetup setupOf(unsigned pages, std::uint32_t unitBytes) {
    const VHQ::AT45Geometry& geometry = pages <= 2040   ? VHQ::kAT45DB041
                                        : pages <= 4088 ? VHQ::kAT45DB081
                                                        : VHQ::kAT45DB321;
    const auto devicePages = static_cast<std::uint16_t>(pages * 264 / geometry.pageSize);
    return {versionUnderTest(), geometry, devicePages, unitBytes};
}

}  // namespace expected

/*
 * Copies a partition's header between memory and the fixed byte offsets of a superblock page, with
 * its numbers stored as big-endian 16-bit values. One table pairs offsets with descriptor members,
 * and both storing and loading walk it, so the two directions cannot drift apart. The counters lie
 * apart from the descriptor's fields and have their own reader.
 */
#include "fs/v3/SuperblockPage.h"

namespace VTR {
namespace {

constexpr std::size_t kUsedEighths = 10;
constexpr std::size_t kPendingEntry = 254;
constexpr std::size_t kFreePageCount = 256;
constexpr std::size_t kRecycledDirectoryHead = 258;
constexpr std::size_t kRecycledIndexHead = 260;
constexpr std::size_t kRecycledDataHead = 262;

// Offset 10, between the root reference and the first list head, is left out because usedEighths
// is a plain number and not a Reference. A field added here is stored and loaded without further
// code.
constexpr struct {
    std::size_t offset;
    Reference CKPartitionDescriptor::*member;
} kReferenceFields[] = {
    {8, &CKPartitionDescriptor::rootRef},        {12, &CKPartitionDescriptor::directoryHead},
    {14, &CKPartitionDescriptor::directoryTail}, {16, &CKPartitionDescriptor::indexHead},
    {18, &CKPartitionDescriptor::indexTail},     {20, &CKPartitionDescriptor::dataHead},
    {22, &CKPartitionDescriptor::dataTail},      {24, &CKPartitionDescriptor::freeHead},
    {26, &CKPartitionDescriptor::freeTail},
};

}  // namespace

void SuperblockPage::storeHeader(const CKPartitionDescriptor& descriptor,
                                 const V3Counters& counters) {
    for (const auto& field : kReferenceFields) {
        storeReference(page(), field.offset, descriptor.*field.member);
    }
    storeBig16(page(), kUsedEighths, descriptor.usedEighths);
    storeReference(page(), kPendingEntry, counters.pendingEntry);
    storeBig16(page(), kFreePageCount, counters.freePageCount);
    storeBig16(page(), kRecycledDirectoryHead, counters.recycledDirectoryHead);
    storeBig16(page(), kRecycledIndexHead, counters.recycledIndexHead);
    storeBig16(page(), kRecycledDataHead, counters.recycledDataHead);
}

// Fills only the descriptor. The counters stay in the page, and a caller that needs them asks
// counters() as well.
void SuperblockPage::loadHeader(CKPartitionDescriptor& descriptor) const {
    for (const auto& field : kReferenceFields) {
        descriptor.*field.member = loadReference(page(), field.offset);
    }
    descriptor.usedEighths = usedEighths();
}

V3Counters SuperblockPage::counters() const {
    return {.pendingEntry = loadReference(page(), kPendingEntry),
            .freePageCount = loadBig16(page(), kFreePageCount),
            .recycledDirectoryHead = loadBig16(page(), kRecycledDirectoryHead),
            .recycledIndexHead = loadBig16(page(), kRecycledIndexHead),
            .recycledDataHead = loadBig16(page(), kRecycledDataHead)};
}

// Lets the count be read from a page without overwriting a descriptor.
std::uint16_t SuperblockPage::usedEighths() const {
    return loadBig16(page(), kUsedEighths);
}

}  // namespace VTR

#include "fs/v1/V1FileEditor.h"

namespace VTR {
namespace {

// V1 reports a page that a truncation cannot read as a page buffer that it did not get. The
// entry's checksum, which is tested first, keeps its own code.
Result asTruncationResult(Result code) {
    return code == Result::MediumError ? Result::OutOfMemory : code;
}

}  // namespace

// The pages of the file that the append is to change are read before anything is taken: the
// entry, which is to store the new size, and the index entry that is to list the unit. A failed
// step after that leaves the file as it was, and what the append has taken is then given back.
Result V1FileEditor::appendUnit() {
    RETURN_IF_FAILED(checkEntryReads());
    if (size_ > 0) RETURN_IF_FAILED(checkLastIndexEntry());
    const auto slots = takeSlots();
    if (!slots) return slots.error();
    const Result recorded = slots->entry ? appendIndexEntry(*slots->entry, *slots->unit)
                                         : pages_.reasonFor(setUnitRef(*slots->unit));
    if (failed(recorded)) giveBack(*slots);
    return recorded;
}

Result V1FileEditor::checkEntryReads() {
    return pages_.reasonFor(DirectoryTree(volume_).readEntry(node_.entryRef()).error());
}

Result V1FileEditor::checkLastIndexEntry() {
    const auto page = pages_.readLogicalPage(at_.indexEntry.page());
    if (!page) return pages_.reasonFor(page.error());
    return page->header().type() == PageType::Index ? Result::Ok : Result::InvalidArgument;
}

// A file's first index entry is allocated before its unit, and every later one after it.
Expected<V1FileEditor::Slots> V1FileEditor::takeSlots() {
    Slots taken;
    const auto take = [&](PageType type, std::optional<Reference>& slot) {
        const auto allocated = volume_.slots().allocateSlot(type);
        if (allocated) {
            slot = *allocated;
            return Result::Ok;
        }
        giveBack(taken);
        return allocated.error();
    };
    const bool entryFirst = size_ == 0;
    if (entryFirst) RETURN_IF_FAILED(take(PageType::Index, taken.entry));
    RETURN_IF_FAILED(take(PageType::Data, taken.unit));
    if (nextUnitOpensEntry() && !entryFirst) RETURN_IF_FAILED(take(PageType::Index, taken.entry));
    return taken;
}

// What cannot be given back stays taken: the append answers the code of its own failure.
void V1FileEditor::giveBack(const Slots& slots) {
    SlotAllocator& allocator = volume_.slots();
    if (slots.unit) static_cast<void>(allocator.releaseSlotAndPage(*slots.unit, PageType::Data));
    if (slots.entry) static_cast<void>(allocator.releaseSlotAndPage(*slots.entry, PageType::Index));
}

Result V1FileEditor::shrink(std::uint32_t newSize) {
    RETURN_IF_FAILED(asTruncationResult(checkEntryReads()));
    RETURN_IF_FAILED(seek(size_));
    return asTruncationResult(cutOff(newSize));
}

Result V1FileEditor::cutOff(std::uint32_t newSize) {
    if (newSize == 0) RETURN_IF_FAILED(detachChain());
    const Result truncated = truncate(newSize);
    if (!detached_) return truncated;
    // Whatever is left of the chain, the entry has let go of all of it.
    RETURN_IF_FAILED(FileEditor::storeSize(0));
    return truncated;
}

// A file that is emptied lets go of its whole chain in one write, which is then given back from
// its end as it stands: the pages freed keep what they held. A page in the way of the first
// release refuses the truncation before anything changes; one further on leaves the rest of the
// chain taken.
Result V1FileEditor::detachChain() {
    RETURN_IF_FAILED(checkDrop(lastUnitOpensEntry()));
    RETURN_IF_FAILED(DirectoryTree(volume_).emptyFile(node_.entryRef()));
    detached_ = true;
    return Result::Ok;
}

Result V1FileEditor::dropLastUnit(std::uint32_t kept) {
    const Reference unit = at_.unit;
    const Reference entry = at_.indexEntry;
    std::optional<Reference> entryBefore;
    if (lastUnitOpensEntry()) {
        const auto found = entryBeforeLast();
        if (!found) return found.error();
        entryBefore = *found;
    }
    RETURN_IF_FAILED(detached_ ? storeSize(kept) : letGoOfLastUnit(kept, entryBefore));
    if (entryBefore) at_.indexEntry = *entryBefore;

    SlotAllocator& slots = volume_.slots();
    RETURN_IF_FAILED(slots.releaseSlotAndPage(unit, PageType::Data));
    return entryBefore ? slots.releaseSlotAndPage(entry, PageType::Index) : Result::Ok;
}

Result V1FileEditor::checkDrop(bool emptiesEntry) {
    SlotAllocator& slots = volume_.slots();
    RETURN_IF_FAILED(slots.checkRelease(at_.unit, PageType::Data));
    return emptiesEntry ? slots.checkRelease(at_.indexEntry, PageType::Index) : Result::Ok;
}

// The releases are checked first, so that a page in their way refuses the truncation while the
// file is still whole.
Result V1FileEditor::letGoOfLastUnit(std::uint32_t kept, std::optional<Reference> entryBefore) {
    RETURN_IF_FAILED(checkDrop(entryBefore.has_value()));
    const unsigned indexInEntry = unitIndexInEntry();
    RETURN_IF_FAILED(storeSize(kept));
    RETURN_IF_FAILED(storeUnitRef(indexInEntry, kNil));
    return entryBefore ? cutIndexChain(*entryBefore) : Result::Ok;
}

// Once the entry has let go of the chain, the size is only where the release has come to.
Result V1FileEditor::storeSize(std::uint32_t size) {
    if (!detached_) RETURN_IF_FAILED(DirectoryTree(volume_).setEntrySize(node_.entryRef(), size));
    return FileEditor::storeSize(size);
}

}  // namespace VTR

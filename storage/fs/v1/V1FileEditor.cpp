#include "fs/v1/V1FileEditor.h"

namespace VTR {

// A failed step leaves the file as it was, and what the append has taken is then given back. The
// unit counts for the file only once its entry holds the new size, which is stored when nothing is
// left to give back, so that entry has to be readable first.
Result V1FileEditor::appendUnit() {
    RETURN_IF_FAILED(pages_.reasonFor(DirectoryTree(volume_).readEntry(node_.entryRef()).error()));
    const auto slots = takeSlots();
    if (!slots) return slots.error();
    const Result recorded = pages_.reasonFor(
        slots->entry ? appendIndexEntry(*slots->entry, *slots->unit) : setUnitRef(*slots->unit));
    if (failed(recorded)) giveBack(*slots);
    return recorded;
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
        const Result reason = pages_.reasonFor(allocated.error());
        giveBack(taken);
        return reason;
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

// Index entries that are all about to go are not kept up to date on the way.
Result V1FileEditor::dropLastUnit(bool emptying) {
    RETURN_IF_FAILED(volume_.slots().releaseSlotAndPage(at_.unit, PageType::Data));
    if (!emptying) RETURN_IF_FAILED(storeUnitRef(unitIndexInEntry(), kNil));
    if (!lastUnitOpensEntry()) return Result::Ok;

    const auto last = entryBeforeLast();
    if (!last) return last.error();
    RETURN_IF_FAILED(
        volume_.slots().releaseSlotAndPage(std::exchange(at_.indexEntry, *last), PageType::Index));
    return !emptying || *last == node_.entryRef() ? cutIndexChain(*last) : Result::Ok;
}

Result V1FileEditor::storeSize(std::uint32_t size) {
    RETURN_IF_FAILED(DirectoryTree(volume_).setEntrySize(node_.entryRef(), size));
    return FileEditor::storeSize(size);
}

}  // namespace VTR

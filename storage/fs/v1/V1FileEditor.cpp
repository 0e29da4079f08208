#include "fs/v1/V1FileEditor.h"

namespace VTR {

Result V1FileEditor::appendUnit() {
    return nextUnitOpensEntry() ? appendUnitInNewEntry() : FileEditor::appendUnit();
}

// A file's first index entry is allocated before its unit, and every later one after it.
Result V1FileEditor::appendUnitInNewEntry() {
    SlotAllocator& slots = volume_.slots();
    const bool entryFirst = size_ == 0;
    const PageType firstType = entryFirst ? PageType::Index : PageType::Data;

    const auto first = slots.allocateSlot(firstType);
    if (!first) return first.error();
    const auto second = slots.allocateSlot(entryFirst ? PageType::Data : PageType::Index);
    if (!second) {
        RETURN_IF_FAILED(slots.releaseSlotAndPage(*first, firstType));
        return second.error();
    }
    RETURN_IF_FAILED(appendIndexEntry(entryFirst ? *first : *second));
    return setUnitRef(entryFirst ? *second : *first);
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

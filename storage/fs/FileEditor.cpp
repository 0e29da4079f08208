#include "fs/FileEditor.h"

#include <algorithm>

namespace VTR {

Result FileEditor::write(ConstBytes data, const Progress& progress) {
    RETURN_IF_FAILED(seek(at_.position));
    const std::uint32_t oldSize = size_;
    for (std::uint32_t done = 0; done < data.size();) {
        const std::uint32_t length = chunkLength(data.size() - done);
        RETURN_IF_FAILED(writeChunk(data.subspan(done, length)));
        done += length;
        if (progress) progress(done);
    }
    return size_ != oldSize ? setEntrySize() : Result::Ok;
}

Result FileEditor::writeChunk(ConstBytes chunk) {
    const bool appending = bytesLeft() == 0;
    if (appending && size_ % unitBytes_ == 0) RETURN_IF_FAILED(appendUnit());

    auto page = readUnitPage();
    if (!page) return page.error();
    std::ranges::copy(chunk, bytesAtPosition(*page, chunk.size()).begin());
    RETURN_IF_FAILED(volume_.pages().writeLogicalPage(std::move(*page)));

    const std::uint32_t end = at_.position + chunk.size();
    return appending ? storeSize(end) : seek(end);
}

Result FileEditor::appendUnit() {
    const auto unit = volume_.slots().allocateSlot(PageType::Data);
    if (!unit) return unit.error();
    if (!nextUnitOpensEntry()) return setUnitRef(*unit);
    const auto entry = volume_.slots().allocateSlot(PageType::Index);
    if (!entry) return entry.error();
    return appendIndexEntry(*entry, *unit);
}

// Until the link is stored, the file is as it was, whatever became of the new entry.
Result FileEditor::appendIndexEntry(Reference added, Reference unit) {
    const Reference last = at_.indexEntry;
    RETURN_IF_FAILED(changeIndexEntry(added, [&](IndexEntry entry) {
        if (last != node_.entryRef()) entry.setPrevious(last);
        entry.setBlockAddress(0, unit);
    }));
    RETURN_IF_FAILED(linkBehind(last, added));
    at_.indexEntry = added;
    at_.unit = unit;
    return Result::Ok;
}

Result FileEditor::setUnitRef(Reference added) {
    at_.unit = added;
    return storeUnitRef(nextUnitIndex(), added);
}

Result FileEditor::storeUnitRef(unsigned indexInEntry, Reference unit) {
    return changeIndexEntry(at_.indexEntry,
                            [=](IndexEntry entry) { entry.setBlockAddress(indexInEntry, unit); });
}

Result FileEditor::truncate(std::uint32_t newSize) {
    RETURN_IF_FAILED(seek(size_));
    while (size_ > newSize) {
        const std::uint32_t kept = size_ - truncateChunk(size_ - newSize);
        if (kept % unitBytes_ != 0) {
            RETURN_IF_FAILED(storeSize(kept));
            continue;
        }
        RETURN_IF_FAILED(dropLastUnit(kept));
        if (kept > 0) RETURN_IF_FAILED(loadUnitRef(unitIndexInEntry()));
    }
    if (size_ == 0) at_.unit = kNil;
    return setEntrySize();
}

std::uint32_t FileEditor::truncateChunk(std::uint32_t remaining) const {
    return std::min(remaining, (size_ - 1) % unitBytes_ + 1);
}

Result FileEditor::dropLastUnit(std::uint32_t kept) {
    RETURN_IF_FAILED(storeUnitRef(unitIndexInEntry(), kNil));
    RETURN_IF_FAILED(volume_.slots().releaseSlotAndPage(at_.unit, PageType::Data));
    if (lastUnitOpensEntry()) RETURN_IF_FAILED(detachIndexEntry());
    return storeSize(kept);
}

Result FileEditor::detachIndexEntry() {
    const auto last = entryBeforeLast();
    if (!last) return last.error();
    RETURN_IF_FAILED(cutIndexChain(*last));
    return volume_.slots().releaseSlotAndPage(std::exchange(at_.indexEntry, *last),
                                              PageType::Index);
}

Expected<Reference> FileEditor::entryBeforeLast() {
    if (entryAndUnit(size_).indexEntryNumber == 0) return node_.entryRef();
    return nextIndexEntry(Direction::Backward);
}

Result FileEditor::storeSize(std::uint32_t size) {
    size_ = at_.position = size;
    return Result::Ok;
}

Result FileEditor::setEntrySize() {
    return DirectoryTree(volume_).setEntrySize(node_.entryRef(), size_);
}

Result FileEditor::linkBehind(Reference entry, Reference next) {
    if (entry == node_.entryRef()) return DirectoryTree(volume_).storeFirstChild(entry, next);
    return changeIndexEntry(entry, [next](IndexEntry stored) { stored.setNext(next); });
}

Result FileEditor::changeIndexEntry(Reference entry,
                                    const std::function<void(IndexEntry)>& change) {
    auto page = readIndexPage(entry);
    if (!page) return page.error();
    change(IndexEntry(page->image(), entry.slot()));
    return volume_.pages().writeLogicalPage(std::move(*page));
}

}  // namespace VTR

#pragma once

#include "fs/FileCursor.h"

namespace VTR {

// A cursor that also changes its file. A file grows and shrinks at its end, one unit at a time.
// Both operations store a changed size in the file's entry.
class FileEditor : public FileCursor {
public:
    using FileCursor::FileCursor;

    Result write(ConstBytes data, const Progress& progress = {});

    // Leaves the cursor at the new end.
    Result truncate(std::uint32_t newSize);

protected:
    // Adds a unit behind the last one, which is full, and puts the cursor on it.
    virtual Result appendUnit();

    // Gives up the unit under the cursor, and its index entry when it was that entry's first. The
    // cursor's index entry is then the last one left. `emptying` tells that no unit is to remain.
    virtual Result dropLastUnit(bool emptying);

    virtual Result storeSize(std::uint32_t size);

    // Whether the next unit to be appended, or the last one, is the first of its index entry.
    bool nextUnitOpensEntry() const { return size_ / unitBytes_ % IndexEntry::kUnits == 0; }
    bool lastUnitOpensEntry() const { return unitNumber(size_) % IndexEntry::kUnits == 0; }

    Result appendIndexEntry(Reference added);
    Result storeUnitRef(std::uint32_t unit, Reference reference);
    Result storeNewUnit(Reference added);

    // The entry that is to end the chain when the cursor's goes: the file's own before the first.
    Expected<Reference> entryBeforeLast();
    Result cutIndexChain(Reference last) { return linkBehind(last, kNil); }

    Result setEntrySize();

private:
    Result writeChunk(ConstBytes chunk);
    std::uint32_t truncateChunk(std::uint32_t remaining) const;
    Result linkBehind(Reference entry, Reference next);
    Result changeIndexEntry(Reference entry, const std::function<void(IndexEntry)>& change);
};

}  // namespace VTR

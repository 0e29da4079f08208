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

    // Gives up the unit under the cursor, and its index entry when it was that entry's first, and
    // leaves the file `kept` bytes long. The cursor's index entry is then the last one left.
    virtual Result dropLastUnit(std::uint32_t kept);

    virtual Result storeSize(std::uint32_t size);

    // Where the file's last unit stands in its index entry, and where the next one will.
    unsigned unitIndexInEntry() const { return entryAndUnit(size_).unitIndex; }
    unsigned nextUnitIndex() const { return size_ / unitBytes_ % IndexEntry::kUnits; }
    bool lastUnitOpensEntry() const { return unitIndexInEntry() == 0; }
    bool nextUnitOpensEntry() const { return nextUnitIndex() == 0; }

    // Records a unit as the first of a new index entry behind the last one, and puts the cursor on
    // both.
    Result appendIndexEntry(Reference added, Reference unit);
    Result storeUnitRef(unsigned indexInEntry, Reference unit);

    // Records a unit behind the last one, and puts the cursor on it.
    Result setUnitRef(Reference added);

    // The entry that is to end the chain when the cursor's goes: the file's own before the first.
    Expected<Reference> entryBeforeLast();
    Result cutIndexChain(Reference last) { return linkBehind(last, kNil); }

    Result setEntrySize();

private:
    Result writeChunk(ConstBytes chunk);
    std::uint32_t truncateChunk(std::uint32_t remaining) const;
    Result detachIndexEntry();
    // The file's own entry stands before its first index entry.
    Result linkBehind(Reference entry, Reference next);
    Result changeIndexEntry(Reference entry, const std::function<void(IndexEntry)>& change);
};

}  // namespace VTR

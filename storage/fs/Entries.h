#pragma once

#include "disk/PageFormat.h"
#include "volume/CKObjectInfo.h"

// What the slots of directory and index pages hold.
namespace VTR {

// Names one file or directory. A directory's entries form a chain in creation order.
class DirectoryEntry {
public:
    DirectoryEntry(PageBytes page, unsigned slot) : slot_(slotPointer(page, slot)) {}

    std::uint16_t changeSequence() const { return loadBig16(slot_, kChangeSequence); }
    void setChangeSequence(std::uint16_t sequence) { storeBig16(slot_, kChangeSequence, sequence); }

    Reference parent() const { return loadReference(slot_, kParent); }
    void setParent(Reference parent) { storeReference(slot_, kParent, parent); }

    Reference nextSibling() const { return loadReference(slot_, kNextSibling); }
    void setEntryNextSibling(Reference next) { storeReference(slot_, kNextSibling, next); }

    // Of a directory, its first entry. Of a file, its first index entry.
    Reference firstChild() const { return loadReference(slot_, kFirstChild); }
    void setFirstChild(Reference first) { storeReference(slot_, kFirstChild, first); }

    CKObjectInfo info() const { return CKObjectInfo(slot_.subspan<kInfo>()); }
    void setInfo(const CKObjectInfo& info);

    // False for a free slot.
    bool isInUse() const;

private:
    static constexpr std::size_t kChangeSequence = 0;
    static constexpr std::size_t kParent = 2;
    static constexpr std::size_t kNextSibling = 4;
    static constexpr std::size_t kFirstChild = 6;
    static constexpr std::size_t kInfo = 8;

    SlotBytes slot_;
};

// Lists twelve data units of a file. A file's index entries form a doubly linked chain.
class IndexEntry {
public:
    static constexpr unsigned kUnits = 12;

    IndexEntry(PageBytes page, unsigned slot) : slot_(slotPointer(page, slot)) {}

    Reference next() const { return loadReference(slot_, kNext); }
    void setNext(Reference next) { storeReference(slot_, kNext, next); }
    Reference previous() const { return loadReference(slot_, kPrevious); }
    void setPrevious(Reference previous) { storeReference(slot_, kPrevious, previous); }

    // The first unit is stored big-endian and the others little-endian.
    Reference getBlockAddress(unsigned position) const;
    void setBlockAddress(unsigned position, Reference unit);

private:
    static constexpr std::size_t kNext = 2;
    static constexpr std::size_t kPrevious = 4;
    static constexpr std::size_t kFirstUnit = 6;
    static constexpr std::size_t kLaterUnits = 10;

    static std::size_t offsetOfLaterUnit(unsigned position);

    SlotBytes slot_;
};

// The links of a slot that may be free: such a slot has no first child, its other links are
// kNoEntry, and it cannot be linked.
inline constexpr Reference kNoEntry{0xFFFF};
Reference firstChildOf(PageBytes page, unsigned slot);
Reference nextSiblingOf(PageBytes page, unsigned slot);
Reference parentOf(PageBytes page, unsigned slot);
void setFirstChild(PageBytes page, unsigned slot, Reference first);
void setSlotNextSibling(PageBytes page, unsigned slot, Reference next);

// The fields of the index entry in a slot.
Reference indexNextOf(PageBytes page, unsigned slot);
Reference indexPreviousOf(PageBytes page, unsigned slot);
Reference unitRefOf(PageBytes page, unsigned slot, unsigned position);

}  // namespace VTR

#include "fs/Entries.h"

#include <algorithm>

namespace VTR {

void DirectoryEntry::setInfo(const CKObjectInfo& info) {
    std::ranges::copy(info.bytes(), slot_.subspan<kInfo>().begin());
}

bool DirectoryEntry::isInUse() const {
    const EntryKind kind = info().kind();
    return kind == EntryKind::File || kind == EntryKind::Directory;
}

std::size_t IndexEntry::offsetOfLaterUnit(unsigned position) {
    CKPCErrorManager::require(position < kUnits);
    return kLaterUnits + sizeof(std::uint16_t) * (position - 1);
}

Reference IndexEntry::getBlockAddress(unsigned position) const {
    if (position == 0) return loadReference(slot_, kFirstUnit);
    return Reference(loadLittle16(slot_, offsetOfLaterUnit(position)));
}

void IndexEntry::setBlockAddress(unsigned position, Reference unit) {
    if (position == 0) {
        storeReference(slot_, kFirstUnit, unit);
    } else {
        storeLittle16(slot_, offsetOfLaterUnit(position), unit.value());
    }
}

Reference firstChildOf(PageBytes page, unsigned slot) {
    const DirectoryEntry entry(page, slot);
    return entry.isInUse() ? entry.firstChild() : kNil;
}

Reference nextSiblingOf(PageBytes page, unsigned slot) {
    const DirectoryEntry entry(page, slot);
    return entry.isInUse() ? entry.nextSibling() : kNoEntry;
}

Reference parentOf(PageBytes page, unsigned slot) {
    const DirectoryEntry entry(page, slot);
    return entry.isInUse() ? entry.parent() : kNoEntry;
}

void setFirstChild(PageBytes page, unsigned slot, Reference first) {
    if (DirectoryEntry entry(page, slot); entry.isInUse()) entry.setFirstChild(first);
}

void setSlotNextSibling(PageBytes page, unsigned slot, Reference next) {
    if (DirectoryEntry entry(page, slot); entry.isInUse()) entry.setEntryNextSibling(next);
}

Reference indexNextOf(PageBytes page, unsigned slot) {
    return IndexEntry(page, slot).next();
}

Reference indexPreviousOf(PageBytes page, unsigned slot) {
    return IndexEntry(page, slot).previous();
}

Reference unitRefOf(PageBytes page, unsigned slot, unsigned position) {
    return IndexEntry(page, slot).getBlockAddress(position);
}

}  // namespace VTR

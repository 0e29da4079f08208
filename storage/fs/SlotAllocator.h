#pragma once

#include "fs/PageLists.h"

namespace VTR {

// Hands out directory slots, index slots and data units, and takes them back. Pages with room
// stand at the head of their list and full ones at the tail, so only the head page is searched.
//
// As it stands this is V2's allocator; V1 and V3 override the steps in which they differ.
class SlotAllocator {
public:
    explicit SlotAllocator(PartitionPages& pages) : pages_(pages), lists_(pages) {}
    virtual ~SlotAllocator() = default;

    // NoSpace when no page is left.
    Expected<Reference> allocateSlot(PageType type);

    // A page whose last slot goes is given up too. Busy for the root entry.
    Result releaseSlotAndPage(Reference slot, PageType type);

    // Reads what releaseSlotAndPage would, and answers as it would before it changes anything.
    Result checkRelease(Reference slot, PageType type);

protected:
    // What a release has left of a page.
    struct Release {
        Reference slot;
        PageType type;
        bool wasFull;
        bool isEmpty;
    };

    virtual Expected<bool> hasRoom(PageLease& head, PageType type);
    virtual void clearNewUnit(Bytes unit);
    virtual void clearReleasedEntry(PageBytes page, PageType type, unsigned slot);

    // An empty page of the type, counted as used and standing in its list.
    virtual Expected<PageLease> takeFreePage(PageType type);
    virtual Result placeReleasedPage(const Release& release);
    virtual Result freePage(Reference page, PageType type);

    // Keep the descriptor's used count, for a change of +1 or -1.
    virtual void countPage(PageType type, int change);
    virtual void countUnit(int /*change*/) {}

    // A page that a move leaves half-way stands in no list. Where nothing undoes a change, this
    // reads the pages that the move is to rewrite before the first of them changes.
    virtual Result checkMove(PageNumber /*page*/, const PageHeader& /*header*/, PageType /*from*/,
                             PageType /*to*/, PageLists::End /*end*/) {
        return Result::Ok;
    }

    Expected<PageLease> takeFreeHead(PageType type, WriteMode unlinking);
    Expected<PageLease> enlist(PageNumber page, PageType type);

    PartitionPages& pages() const { return pages_; }
    PageLists& lists() { return lists_; }

    // The bits that a slot or unit takes in the bitmap. None when it cannot start at that slot.
    std::uint8_t bitsOf(PageType type, unsigned slot) const;

private:
    Expected<Reference> takeSlot(PageLease page, PageType type);
    Expected<Reference> takeFirstSlotOfNewPage(PageType type);
    Expected<Release> releaseSlot(Reference slot, PageType type);
    Expected<Release> planRelease(const PageLease& page, Reference slot, PageType type);

    PartitionPages& pages_;
    PageLists lists_;
};

}  // namespace VTR

/*
 * Takes and gives back pages while keeping three stacks of recycled pages, one for each used page
 * type, whose heads are in the shared V3 counters. A recycled page stays linked in its type's
 * list, and its header also holds the link to the next page of the stack. Taking a page tries the
 * stacks before the free list; freeing one picks between the two by the length of the free list.
 * Freeing a whole entry chain works in place and backwards, so that it can be repeated after an
 * interruption, and the stacks are then rebuilt from the page lists.
 */
#include "fs/v3/V3Allocator.h"

#include <algorithm>
#include <array>

#include "fs/Entries.h"

namespace VTR {

// A recycled page at the head of a list can be used only if it is also the top of its stack, since
// a page further down cannot be popped without breaking the links. The revived image is left in
// the lease and is not written here.
Expected<bool> V3Allocator::hasRoom(PageLease& head, PageType type) {
    if (head.header().type() != PageType::Recycled) return SlotAllocator::hasRoom(head, type);
    const PageNumber top = counters().recycledHead(type);
    if (top == kNil.page() || top != head.buffer().logicalPage) return false;
    revive(head, type);
    return true;
}

void V3Allocator::clearNewUnit(Bytes unit) {
    std::ranges::fill(unit, 0);
}

Expected<PageLease> V3Allocator::takeFreePage(PageType type) {
    std::array stacks{PageType::Data, PageType::Index, PageType::Directory};
    // Puts the wanted type's own stack first, because a page from it can stay in its list. For
    // Index the order becomes Index, Directory, Data.
    std::rotate(stacks.begin(), std::ranges::find(stacks, type), stacks.end());
    for (const PageType stack : stacks) {
        if (counters().recycledHead(stack) != kNil.page()) return takeRecycledPage(stack, type);
    }

    auto page = takeFreeHead(type, WriteMode::InPlace);
    if (!page) return page;
    // A page came off the free list although the count says that none was left, so the two
    // disagree. Testing first also keeps the count from wrapping below zero.
    if (counters().freePageCount == 0) return Result::Damaged;
    --counters().freePageCount;
    return page;
}

Expected<PageLease> V3Allocator::takeRecycledPage(PageType stack, PageType type) {
    const PageNumber top = counters().recycledHead(stack);
    if (stack != type) RETURN_IF_FAILED(lists().unlinkPage(WriteMode::CopyOnWrite, top, stack));
    auto page = pages().readTypedPage(top, PageType::Recycled);
    if (!page) return page;
    // A page of the same type is already in the right list, so it is neither unlinked nor enlisted
    // again.
    if (stack == type) {
        revive(*page, type);
        return page;
    }

    // Unlike a free page, it still links the committed list of its old type, so it is copied.
    popRecycledPage(*page, stack);
    initPage(page->image(), type);
    RETURN_IF_FAILED(pages().writeLogicalPage(std::move(*page)));
    return enlist(top, type);
}

// The pop comes first because it reads the stack link from the header, which initPage() then sets
// up anew.
void V3Allocator::revive(PageLease& page, PageType type) {
    popRecycledPage(page, type);
    initPage(page.image(), type, kNil, false);
    countPage(type, +1);
}

void V3Allocator::popRecycledPage(PageLease& page, PageType stack) {
    counters().setRecycledHead(stack, page.header().stackLink());
}

// The link to the old top is set after initPage(), which would otherwise overwrite it. Only the
// image and the counters change here; the caller writes the page.
void V3Allocator::pushRecycled(PageLease& page, PageType type) {
    initPage(page.image(), PageType::Recycled);
    page.header().setStackLink(counters().recycledHead(type));
    counters().setRecycledHead(type, page.buffer().logicalPage);
}

// With 2560 free pages a page still goes to the free list and makes the count 2561; the next one
// is then recycled. Recycling leaves the free count as it is.
Result V3Allocator::freePage(Reference page, PageType type) {
    if (counters().freePageCount > kRecycleThreshold) return recyclePage(page.page(), type);
    RETURN_IF_FAILED(SlotAllocator::freePage(page, type));
    ++counters().freePageCount;
    return Result::Ok;
}

Result V3Allocator::recyclePage(PageNumber page, PageType type) {
    auto lease = pages().readTypedPage(page, type);
    if (!lease) return lease.error();
    pushRecycled(*lease, type);
    countPage(type, -1);
    return pages().writeLogicalPage(std::move(*lease));
}

// Goes from the last entry back to the first, and gives back an entry's units before the entry
// itself. For a chain A, B, C that is interrupted after C, B still names C, but C's bit is clear
// or its page recycled, so the next run ends its search at B and carries on from there.
Result V3Allocator::freeEntryChain(Reference first) {
    const auto last = findChainEnd(first);
    if (!last) return last.error();
    for (Reference entry = *last; entry != kNil;) {
        const auto previous = releaseIndexUnits(entry);
        if (!previous) return previous.error();
        RETURN_IF_FAILED(releaseInPlace(entry, PageType::Index));
        entry = entry == first ? kNil : *previous;
    }
    return Result::Ok;
}

// The last entry that has not been freed yet, nil when there is none.
Expected<Reference> V3Allocator::findChainEnd(Reference first) {
    Reference last = kNil;
    for (Reference entry = first; entry != kNil;) {
        const auto page = pages().readLogicalPage(entry.page());
        if (!page) return page.error();
        const PageHeader header = page->header();
        if (header.type() == PageType::Recycled) break;
        if (header.type() != PageType::Index) return Result::Damaged;
        if ((header.slotBitmap() & bitsOf(PageType::Index, entry.slot())) == 0) break;

        const IndexEntry stored(page->image(), entry.slot());
        // The back link must name the entry just visited. This also ends a chain that loops, as an
        // entry reached a second time would need a different back link.
        if (stored.previous() != last) return Result::Damaged;
        last = std::exchange(entry, stored.next());
    }
    return last;
}

// Answers the entry before this one.
Expected<Reference> V3Allocator::releaseIndexUnits(Reference entry) {
    auto page = pages().readTypedPage(entry.page(), PageType::Index);
    if (!page) return page.error();
    // Works on a copy, so that the index page is not held while the data pages are read and
    // rewritten.
    PageImage image = page->buffer().image;
    page->releasePage();

    const IndexEntry stored(image, entry.slot());
    for (unsigned position = 0; position < IndexEntry::kUnits; ++position) {
        const Reference unit = stored.getBlockAddress(position);
        if (unit == kNil) break;
        RETURN_IF_FAILED(releaseInPlace(unit, PageType::Data));
    }
    return stored.previous();
}

// May be repeated for the same slot: a recycled page is accepted as done, and clearing a clear bit
// changes nothing. The page is pushed and taken off its type's count only when its last bit goes.
Result V3Allocator::releaseInPlace(Reference slot, PageType type) {
    auto page = pages().readLogicalPage(slot.page());
    if (!page) return page.error();
    PageHeader header = page->header();
    if (header.type() == PageType::Recycled) return Result::Ok;
    if (header.type() != type) return Result::Damaged;

    header.setSlotBitmap(header.slotBitmap() & ~bitsOf(type, slot.slot()));
    if (type == PageType::Index) clearSlot(page->image(), type, slot.slot());
    if (header.slotBitmap() == 0) {
        pushRecycled(*page, type);
        countPage(type, -1);
    }
    return v3Pages_.overwriteCommittedPage(std::move(*page));
}

Result V3Allocator::rebuildRecycledStacks() {
    unsigned recycled = 0;
    for (const PageType type : kUsedPageTypes) {
        // The old head is dropped before the walk, so the first page pushed ends the new stack
        // with a nil link and the last one walked becomes its top.
        counters().setRecycledHead(type, kNil.page());
        RETURN_IF_FAILED(lists().forEachPage(type, [&](PageLease page) {
            if (page.header().type() != PageType::Recycled) return Result::Ok;
            ++recycled;
            pushRecycled(page, type);
            return v3Pages_.overwriteCommittedPage(std::move(page));
        }));
    }
    // Whatever is neither free nor recycled counts as used. With 1000 pages, 700 free and 50
    // recycled, 250 are used, and the descriptor gets 250 times kSlotsPerPage.
    const unsigned used = pages().physicalPageCount() - counters().freePageCount - recycled;
    pages().descriptor().usedEighths = used * kSlotsPerPage;
    return Result::Ok;
}

}  // namespace VTR

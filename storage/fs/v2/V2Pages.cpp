/*
 * Resolves logical pages through a root and its tables, and writes them so that a page in use
 * keeps its committed image. The first write in a transaction moves the page to a borrowed free
 * page, swaps the two mappings and logs the borrowed page; later writes go in place. V2Pages asks
 * the address cache before the tables, so setMapping() has to update both.
 */
#include "fs/v2/V2Pages.h"

#include <algorithm>

#include "fs/v2/V2FreedLog.h"

namespace VTR {

Expected<PageNumber> V2MappedPages::tablePlace(PageNumber root, unsigned table) {
    const auto page = readSystemPage(root, SystemKind::Root);
    if (!page) return page.error();
    return SystemPage(page->image()).tableEntry(table);
}

Expected<PageLease> V2MappedPages::readTablePage(PageNumber root, unsigned table) {
    const auto place = tablePlace(root, table);
    if (!place) return place.error();
    return readSystemPage(*place, SystemKind::Map);
}

// Collects the physical pages that a root does not reach, by marking the root, its tables and the
// pages they map. Where the tables map every page, tables() + 1 are left, 3 with two tables:
// enough for another root and its tables.
Expected<std::vector<PageNumber>> V2MappedPages::pagesLeftBy(PageNumber root) {
    CKBitArray taken(physicalPageCount(), true);
    const auto take = [&taken](PageNumber page) {
        // Fails for a place outside the partition and for one that is marked already, since no two
        // entries may share a page.
        if (page >= taken.bitCount() || taken.test(page)) return false;
        taken.set(page);
        return true;
    };
    if (!take(root)) return Result::Damaged;
    for (unsigned table = 0; table < layout_.tables(); ++table) {
        const auto place = tablePlace(root, table);
        if (!place) return place.error();
        if (!take(*place)) return Result::Damaged;
        const auto page = readSystemPage(*place, SystemKind::Map);
        if (!page) return page.error();
        const unsigned first = table * SystemPage::kEntries;
        // The last table may be used only in part, and its entries past the last logical page are
        // not looked at.
        const unsigned end = std::min<unsigned>(first + SystemPage::kEntries, logicalPageCount());
        for (unsigned logical = first; logical < end; ++logical) {
            if (!take(SystemPage(page->image()).tableEntry(mapEntryOf(logical)))) {
                return Result::Damaged;
            }
        }
    }
    std::vector<PageNumber> left;
    for (int page = taken.findNext(CKBitArray::kNone, false); page != CKBitArray::kNone;
         page = taken.findNext(page, false)) {
        left.push_back(page);
    }
    return left;
}

Expected<PageNumber> V2MappedPages::lookupPhysical(PageNumber logical) {
    const auto table = readTablePage(mapIndexOf(logical));
    if (!table) return table.error();
    const PageNumber physical = SystemPage(table->image()).tableEntry(mapEntryOf(logical));
    if (physical >= physicalPageCount()) return Result::Damaged;
    return physical;
}

Expected<PageNumber> V2Pages::lookupPhysical(PageNumber logical) {
    if (const auto cached = state().addressCache.get(logical)) return *cached;
    const auto physical = V2MappedPages::lookupPhysical(logical);
    if (physical) state().addressCache.put(logical, *physical);
    return physical;
}

Result V2Pages::setMapping(PageNumber logical, PageNumber physical) {
    auto page = readTablePage(mapIndexOf(logical));
    if (!page) return page.error();
    SystemPage table(page->image());
    table.setSequence(descriptor().sequence);
    table.setTableEntry(mapEntryOf(logical), physical);
    writePageInPlace(std::move(*page));
    state().dirtyTables.set(mapIndexOf(logical));
    state().addressCache.put(logical, physical);
    return Result::Ok;
}

// When the page is the free list's head, it borrows itself: it stays where it is, and leaves the
// list until the commit. That is why V2 takes two free pages for each page that it allocates.
Result V2Pages::writeLogicalPage(PageLease page) {
    const PageNumber logical = page.buffer().logicalPage;
    const PageNumber oldPlace = placeOf(page);
    // This transaction has written the place already, so it holds no committed image that an
    // overwrite could lose.
    if (state().writtenPages.get(oldPlace)) return write(std::move(page), WriteMode::InPlace);

    // Until it is written, the image is not what its place holds.
    page.setIntact(false);
    const auto spare = PageLists(*this).popFreePage(page);
    if (!spare) return spare.error();
    relocate(page, spare->physical);
    RETURN_IF_FAILED(writeFreshPage(std::move(page)));
    RETURN_IF_FAILED(setMapping(logical, spare->physical));
    // The spare takes over the place given up. If page 10 lies at 100 and spare 20 at 200, 10 now
    // maps to 200 and 20 to 100, where the old image is left as it was.
    RETURN_IF_FAILED(setMapping(spare->logical, oldPlace));
    return V2FreedLog(*this).logFreedPage(spare->logical);
}

Result V2Pages::writeFreshPage(PageLease page) {
    // The mark is what lets writeLogicalPage() write the page in place next time, instead of
    // borrowing another spare.
    state().writtenPages.set(placeOf(page), true);
    return write(std::move(page), WriteMode::InPlace);
}

}  // namespace VTR

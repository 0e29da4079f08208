/*
 * Keeps logical pages at changing places through a map stored twice. The first write of a page in
 * a transaction swaps places with a free page, and later writes go straight to the new place; the
 * moved mark counts only together with the set of touched map pages. synchroniseMaps works from
 * that set, returns borrowed pages to the free list before it overwrites the other copy, and
 * clears the set last.
 */
#include "fs/v3/V3Pages.h"

#include "volume/CKDOS.h"

namespace VTR {
namespace {

constexpr std::uint16_t kMovedMark = 0x8000;

constexpr bool isMarked(std::uint16_t entry) {
    return entry != SystemPage::kNoPage && (entry & kMovedMark) != 0;
}

// 0x8009 becomes 9, while 9 and kNoPage stay as they are.
constexpr std::uint16_t withoutMark(std::uint16_t entry) {
    return isMarked(entry) ? entry & ~kMovedMark : entry;
}

// The places of 128 logical pages.
class MapPage : public SystemPage {
public:
    using SystemPage::SystemPage;

    std::uint16_t entryOf(PageNumber logical) const { return tableEntry(mapEntryOf(logical)); }
    void setEntryOf(PageNumber logical, std::uint16_t entry) {
        setTableEntry(mapEntryOf(logical), entry);
    }

    // A mark left from an earlier transaction would let the next one write over a place that the
    // other copy still describes.
    void clearStaleMarks() {
        for (unsigned entry = 0; entry < kEntries; ++entry) {
            setTableEntry(entry, withoutMark(tableEntry(entry)));
        }
    }
};

// Holds back every refresh while it lives, and then catches up.
class WearManagementPause {
public:
    WearManagementPause() { CKDOS::instance().setWearManagement(false, true); }
    WearManagementPause(const WearManagementPause&) = delete;
    WearManagementPause& operator=(const WearManagementPause&) = delete;
    ~WearManagementPause() { CKDOS::instance().setWearManagement(wasOn_, true); }

private:
    // Members are initialised before the constructor's body runs, so this reads the setting before
    // it is switched off.
    bool wasOn_ = CKDOS::instance().isWearManagementEnabled();
};

}  // namespace

// With sequence 6, Live is at location 0 and Other at 1; with 7 they trade roles without a page
// being copied.
PageNumber V3Pages::mapPageOf(unsigned mapIndex, Copy copy) const {
    const unsigned sequence = descriptor().sequence + (copy == Copy::Live ? 0 : 1);
    return layout_.mapPageLocation(mapIndex, sequence % 2);
}

Expected<PageLease> V3Pages::readMapPage(unsigned mapIndex, Copy copy) {
    return readSystemPage(mapPageOf(mapIndex, copy), SystemKind::Map);
}

Expected<PageImage> V3Pages::copyOfMapPage(unsigned mapIndex, Copy copy) {
    const auto page = readMapPage(mapIndex, copy);
    if (!page) return page.error();
    return page->buffer().image;
}

Expected<std::uint16_t> V3Pages::liveEntry(PageNumber logical) {
    const auto map = readMapPage(mapIndexOf(logical), Copy::Live);
    if (!map) return map.error();
    const std::uint16_t entry = MapPage(map->image()).entryOf(logical);
    // The mark is stripped for the range check only; callers need it to tell a moved page.
    if (withoutMark(entry) >= logicalPageCount()) return Result::Damaged;
    return entry;
}

Expected<PageNumber> V3Pages::lookupPhysical(PageNumber logical) {
    const auto entry = liveEntry(logical);
    if (!entry) return entry;
    return withoutMark(*entry);
}

Result V3Pages::setLiveEntry(PageNumber logical, std::uint16_t entry) {
    const unsigned mapIndex = mapIndexOf(logical);
    auto page = readMapPage(mapIndex, Copy::Live);
    if (!page) return page.error();
    MapPage map(page->image());
    // Only the first change in a transaction clears marks, and it does so before the new entry is
    // set, which would otherwise lose its own.
    if (!state().touchedMapPages.test(mapIndex)) map.clearStaleMarks();
    map.setSequence(descriptor().sequence);
    map.setEntryOf(logical, entry);
    writePageInPlace(std::move(*page));
    state().touchedMapPages.set(mapIndex);
    return Result::Ok;
}

Result V3Pages::markMoved(PageNumber logical, PageNumber physical) {
    return setLiveEntry(logical, physical | kMovedMark);
}

Result V3Pages::setMappings(PageNumber moved, PageLists::BorrowedPage spare, PageNumber oldPlace) {
    RETURN_IF_FAILED(markMoved(moved, spare.physical));
    return setLiveEntry(spare.logical, oldPlace);
}

Result V3Pages::writeLogicalPage(PageLease page) {
    // Until it is written, the image is not what its place holds.
    page.setIntact(false);
    const PageNumber logical = page.buffer().logicalPage;
    const auto entry = liveEntry(logical);
    if (!entry) return entry.error();
    // In an untouched map page the mark is stale, and this place still holds committed content.
    if (isMarked(*entry) && state().touchedMapPages.test(mapIndexOf(logical))) {
        return write(std::move(page), WriteMode::InPlace);
    }

    const auto spare = PageLists(*this).popFreePage(page);
    if (!spare) return spare.error();
    // Taken before relocate changes it. If page 5 is at 5 and free page 9 at 9, entry 5 becomes
    // 0x8009 and entry 9 becomes 5, without a mark.
    const PageNumber oldPlace = placeOf(page);
    relocate(page, spare->physical);
    writePageInPlace(std::move(page));
    return setMappings(logical, *spare, oldPlace);
}

// Nothing is borrowed here. The mark lets later writes reuse the place and keeps freeBorrowedPages
// from freeing the page.
Result V3Pages::writeFreshPage(PageLease page) {
    const PageNumber logical = page.buffer().logicalPage;
    const PageNumber place = placeOf(page);
    writePageInPlace(std::move(page));
    return markMoved(logical, place);
}

Result V3Pages::overwriteCommittedPage(PageLease page) {
    // Until it is written, the image is not what its place holds.
    page.setIntact(false);
    if (layout_.sectorsPerPage() == 1) {
        auto spare = blankPage(layout_.firstSparePage());
        if (!spare) return spare.error();
        spare->buffer().image = page.buffer().image;
        // If this fails, the committed page has not been touched yet.
        RETURN_IF_FAILED(writePageThrough(std::move(*spare)));
    }
    return writePageThrough(std::move(page));
}

Result V3Pages::synchroniseMaps(Copy source, std::uint16_t sequence) {
    CKBitArray& touched = state().touchedMapPages;
    // An empty set means that the changes are unknown, not that there are none, as after
    // recoverFromFailure has cleared it.
    const bool knowsChanges =
        source == Copy::Live && touched.findNext(CKBitArray::kNone, true) != CKBitArray::kNone;
    RETURN_IF_FAILED(knowsChanges ? commitTouchedMapPages(sequence)
                                  : copyWholeMap(source, sequence));
    touched.clearAll();
    return Result::Ok;
}

Result V3Pages::commitTouchedMapPages(std::uint16_t sequence) {
    for (unsigned mapIndex = 0; mapIndex < layout_.mapIndexes(); ++mapIndex) {
        if (!state().touchedMapPages.test(mapIndex)) continue;
        // Borrowed pages show only in the difference between the copies, which copyMapPage
        // removes.
        RETURN_IF_FAILED(freeBorrowedPages(mapIndex));
        RETURN_IF_FAILED(copyMapPage(mapIndex, Copy::Live, sequence));
    }
    return Result::Ok;
}

Result V3Pages::copyWholeMap(Copy source, std::uint16_t sequence) {
    for (unsigned mapIndex = 0; mapIndex < layout_.mapIndexes(); ++mapIndex) {
        RETURN_IF_FAILED(copyMapPage(mapIndex, source, sequence));
    }
    RETURN_IF_FAILED(disk().flushSectors());
    // Lives until recoverFreeList has returned, so no refresh comes in while the list is rebuilt.
    const WearManagementPause pause;
    return recoverFreeList(*this);
}

// A page that has changed its place without the moved mark lent its own to another page.
Result V3Pages::freeBorrowedPages(unsigned mapIndex) {
    // Copies, since the lookups below need the live page in the cache.
    auto live = copyOfMapPage(mapIndex, Copy::Live);
    if (!live) return live.error();
    auto committed = copyOfMapPage(mapIndex, Copy::Other);
    if (!committed) return committed.error();

    PageLists lists(*this);
    for (unsigned entry = 0; entry < SystemPage::kEntries; ++entry) {
        const std::uint16_t now = SystemPage(*live).tableEntry(entry);
        // The committed entry can carry an old mark, since copyMapPage clears marks only in what
        // it writes. A free page that went from 9 to 5 is unmarked and differs, so it goes back to
        // the free list; a page marked 0x8009 is in use.
        if (isMarked(now) || now == withoutMark(SystemPage(*committed).tableEntry(entry))) continue;
        const Reference borrowed = makeAddress(mapIndex * SystemPage::kEntries + entry);
        RETURN_IF_FAILED(lists.appendFreePage(WriteMode::InPlace, borrowed));
    }
    return Result::Ok;
}

Result V3Pages::copyMapPage(unsigned mapIndex, Copy source, std::uint16_t sequence) {
    auto page = readMapPage(mapIndex, source);
    if (!page) return page.error();
    MapPage map(page->image());
    map.clearStaleMarks();
    map.setSequence(sequence);
    // The source page is not written, so a cut copy can be made again from it.
    relocate(*page, mapPageOf(mapIndex, source == Copy::Live ? Copy::Other : Copy::Live));
    writePageInPlace(std::move(*page));
    return Result::Ok;
}

}  // namespace VTR

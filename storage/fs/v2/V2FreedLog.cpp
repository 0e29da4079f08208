/*
 * Lists borrowed free pages by their logical numbers, in log pages that come from the free list
 * themselves. An append finds its slot through the index, fetches or starts the log page and
 * writes it in place; the index counts the entry only after that succeeds. freeLoggedPages() walks
 * the log backwards, and clears the index only when all the pages are back.
 */
#include "fs/v2/V2FreedLog.h"

namespace VTR {

Result V2FreedLog::logFreedPage(PageNumber logical) {
    index_.beginAppending();
    const Result written = writeEntry(logical);
    index_.endAppending(!failed(written));
    return written;
}

Result V2FreedLog::writeEntry(PageNumber logical) {
    const std::uint16_t pageIndex = index_.entryPageIndex();
    // Only a free list that runs in a circle lends more pages than there are.
    if (pageIndex >= index_.capacity()) return Result::Damaged;
    const auto recorded = index_.getLogPage(pageIndex);
    auto page = recorded ? readLogPage(recorded->physical) : startLogPage(pageIndex);
    if (!page) return page.error();
    SystemPage(page->image()).setTableEntry(index_.entrySlot(), logical);
    return pages_.write(std::move(*page), WriteMode::InPlace);
}

Expected<PageLease> V2FreedLog::startLogPage(std::uint16_t index) {
    const auto spare = PageLists(pages_).popFreePage();
    if (!spare) return spare.error();
    // Both numbers are kept: the log is read by the physical one, and the page goes back to the
    // free list by the logical one.
    if (!index_.addLogPage(index, {spare->physical, spare->logical})) return Result::AlreadyExists;
    auto page = pages_.readPhysicalPage(spare->physical);
    if (page) {
        SystemPage(page->image()).init(SystemKind::FreedPagesLog, pages_.descriptor().sequence);
    }
    return page;
}

Expected<PageLease> V2FreedLog::readLogPage(PageNumber physical) {
    auto page = pages_.readSystemPage(physical, SystemKind::FreedPagesLog);
    // A sequence other than the descriptor's marks a log page that this change did not start, and
    // its entries must not be freed.
    if (page && page->header().sequence() != pages_.descriptor().sequence) return Result::Damaged;
    return page;
}

Result V2FreedLog::freeLoggedPages() {
    CKPCErrorManager::require(!index_.isEmpty());
    // Signed, so that the loop can end below page 0.
    for (int pageIndex = index_.lastLogPage(); pageIndex >= 0; --pageIndex) {
        const auto logPage = index_.getLogPage(pageIndex);
        if (!logPage) return Result::NotSupported;
        RETURN_IF_FAILED(freeLogPageEntries(logPage->physical));
        // The log page follows its entries, which are read while it is still off the free list.
        RETURN_IF_FAILED(
            PageLists(pages_).appendFreePage(WriteMode::InPlace, makeAddress(logPage->logical)));
    }
    index_.clear();
    return Result::Ok;
}

Result V2FreedLog::freeLogPageEntries(PageNumber physical) {
    const auto page = readLogPage(physical);
    if (!page) return page.error();
    for (unsigned slot = SystemPage::kEntries; slot-- > 0;) {
        const PageNumber freed = SystemPage(page->image()).tableEntry(slot);
        if (freed == SystemPage::kNoPage) continue;
        if (freed >= pages_.logicalPageCount()) return Result::Damaged;
        RETURN_IF_FAILED(PageLists(pages_).appendFreePage(WriteMode::InPlace, makeAddress(freed)));
    }
    return Result::Ok;
}

}  // namespace VTR

// V2Volume: the steps of a transaction.

#include "fs/v2/V2Volume.h"

#include "fs/v2/V2FreedLog.h"

namespace VTR {

Result V2Volume::writeBegin() {
    pages_.state().committed = pages_.descriptor();
    auto page = pages_.readSystemPage(pages_.otherRootPage(), SystemKind::Root);
    if (!page) return page.error();
    SystemPage root(page->image());
    root.setState(RootState::Open);
    root.setSequence(++pages_.descriptor().sequence);
    pages_.state().freedLog.reset();
    return failed(pages_.writePageThrough(std::move(*page))) ? Result::OutOfRange : Result::Ok;
}

Expected<bool> V2Volume::isTransactionOpen() {
    const auto root = pages_.readCurrentRoot();
    if (!root) return root.error();
    return SystemPage(root->image()).state() == RootState::Open;
}

Result V2Volume::writeCommit() {
    RETURN_IF_FAILED(relocateSystemPages());
    RETURN_IF_FAILED(PageLists(pages_).mendFreeHead());

    auto root = pages_.readCurrentRoot();
    if (!root) return root.error();
    SystemPage(root->image()).setState(RootState::Committed);
    pages_.writePageInPlace(std::move(*root));
    RETURN_IF_FAILED(pages_.disk().flushSectors());

    // A store that fails may have reached the flash all the same, so there is no way back now.
    pages_.state().committed = pages_.descriptor();
    return storeAndFinishCommit();
}

// Finishing overwrites the old copy, so the boot record has to name the new one first.
Result V2Volume::storeAndFinishCommit() {
    RETURN_IF_FAILED(pages_.disk().storePartitionTable());
    return finishCommit();
}

// A table that a move itself dirties is moved too when its turn is still to come.
Result V2Volume::relocateSystemPages() {
    RETURN_IF_FAILED(relocateRoot());
    for (unsigned table = 0; table < pages_.layout().tables(); ++table) {
        if (pages_.state().dirtyTables.test(table)) RETURN_IF_FAILED(relocateTablePage(table));
    }
    return Result::Ok;
}

Result V2Volume::relocateRoot() {
    const auto spare = PageLists(pages_).popFreePage();
    if (!spare) return spare.error();
    auto root = pages_.readCurrentRoot();
    if (!root) return root.error();
    const PageNumber oldPlace = pages_.placeOf(*root);
    pages_.relocate(*root, spare->physical);
    pages_.writePageInPlace(std::move(*root));
    pages_.setCurrentRootPage(spare->physical);

    RETURN_IF_FAILED(pages_.setMapping(spare->logical, oldPlace));
    return V2FreedLog(pages_).logFreedPage(spare->logical);
}

Result V2Volume::relocateTablePage(unsigned table) {
    const auto spare = PageLists(pages_).popFreePage();
    if (!spare) return spare.error();
    const auto oldPlace = pages_.tablePlace(table);
    if (!oldPlace) return oldPlace.error();
    RETURN_IF_FAILED(pages_.setMapping(spare->logical, *oldPlace));

    auto page = pages_.readTablePage(table);
    if (!page) return page.error();
    pages_.relocate(*page, spare->physical);
    pages_.writePageInPlace(std::move(*page));

    // The root learns of the move before the log looks anything up through this table.
    auto root = pages_.readCurrentRoot();
    if (!root) return root.error();
    SystemPage(root->image()).setTableEntry(table, spare->physical);
    pages_.writePageInPlace(std::move(*root));
    return V2FreedLog(pages_).logFreedPage(spare->logical);
}

Result V2Volume::finishCommit() {
    RETURN_IF_FAILED(synchronizeCopies());
    RETURN_IF_FAILED(releaseFreedPages());
    RETURN_IF_FAILED(pages_.disk().flushSectors());
    RETURN_IF_FAILED(pages_.disk().storePartitionTable());
    // With the root idle, nothing would rebuild the free list of the earlier descriptor.
    pages_.state().committed = pages_.descriptor();
    // The other root is open only when it has been rebuilt.
    RETURN_IF_FAILED(closeRoot(pages_.otherRootPage()));
    return closeRoot(pages_.currentRootPage());
}

// Drops the entries that may stand behind the tables, and writes only a root that changes.
Result V2Volume::closeRoot(PageNumber root) {
    auto page = pages_.readSystemPage(root, SystemKind::Root);
    if (!page) return page.error();
    SystemPage stored(page->image());
    if (stored.state() == RootState::Idle &&
        stored.hasNoEntries(V2Layout::kMaxTables, SystemPage::kEntries)) {
        return Result::Ok;
    }
    stored.setState(RootState::Idle);
    stored.clearEntries(V2Layout::kMaxTables, SystemPage::kEntries);
    return pages_.writePageThrough(std::move(*page));
}

}  // namespace VTR

// V2Volume: bringing the two copies together again, after a commit or an interruption.

#include "fs/v2/V2FreedLog.h"
#include "fs/v2/V2Volume.h"

namespace VTR {

Result V2Volume::mount() {
    const Result roots = checkRootPair();
    if (roots == Result::CheckFailed) return recoverTornCurrentRoot();
    if (roots == Result::TransactionOpen) return recoverOpenTransaction();
    // After a failed store, the descriptor in memory may be ahead of the boot record.
    if (roots == Result::CommitPending) return storeAndFinishCommit();
    return roots;
}

// A torn current root answers CheckFailed; a torn other root counts as an open one, since its
// tables are copied anew all the same.
Result V2Volume::checkRootPair() {
    const auto roots = pages_.rootPages();
    const Result current = checkRoot(roots.current, true);
    const bool classified = current == Result::CheckFailed || current == Result::Damaged ||
                            current == Result::TransactionOpen || current == Result::CommitPending;
    if (classified) return current;
    // V2 reports a root that it cannot read as a page buffer that it did not get.
    if (failed(current)) return Result::OutOfMemory;

    const Result other = checkRoot(roots.other, false);
    if (other == Result::TransactionOpen || other == Result::CheckFailed) {
        return Result::TransactionOpen;
    }
    return failed(other) ? Result::Damaged : Result::Ok;
}

Result V2Volume::recoverFromFailure() {
    CKFileSystemDataFlashV2DataStorage& state = pages_.state();
    state.committed.flags = pages_.descriptor().flags;
    pages_.descriptor() = state.committed;
    state.addressCache = {};
    state.dirtyTables.clearAll();
    state.freedLog.clear();
    state.writtenPages.reset(0);
    return mount();
}

// A root that was torn while it was programmed answers CheckFailed, whether the tear spoilt its
// checksum or only the bytes in front of it.
Result V2Volume::checkRoot(PageNumber root, bool isCurrent) {
    const auto page = pages_.readPhysicalPage(root);
    if (!page) return page.error();
    const SystemPage stored(page->image());
    if (!hasSoundHeader(stored, isCurrent)) return Result::CheckFailed;
    if (stored.state() == RootState::Open) return Result::TransactionOpen;
    return stored.state() == RootState::Idle ? Result::Ok : Result::CommitPending;
}

Result V2Volume::recoverOpenTransaction() {
    IKDOSDisk& disk = pages_.disk();
    RETURN_IF_FAILED(synchronizeCopies());
    if (failed(disk.flushSectors())) return Result::MediumError;
    RETURN_IF_FAILED(releaseFreedPages());
    if (failed(disk.flushSectors()) || failed(disk.storePartitionTable())) {
        return Result::MediumError;
    }
    pages_.state().committed = pages_.descriptor();
    RETURN_IF_FAILED(closeRoot(pages_.otherRootPage()));
    return clearSpareEntries();
}

// Copies the changed tables onto those of the other root, or all when none is known to be changed.
Result V2Volume::synchronizeCopies() {
    CKBitArray& dirty = pages_.state().dirtyTables;
    const Result target = checkRoot(pages_.otherRootPage(), false);
    if (target == Result::CheckFailed) {
        RETURN_IF_FAILED(rebuildOtherCopy());
        dirty.clearAll();
        return Result::Ok;
    }
    if (target != Result::Ok && target != Result::TransactionOpen) return target;
    auto page = pages_.readPhysicalPage(pages_.otherRootPage());
    if (!page) return page.error();
    SystemPage other(page->image());

    if (dirty.findNext(CKBitArray::kNone, true) == CKBitArray::kNone) dirty.setAll();
    for (unsigned table = 0; table < pages_.layout().tables(); ++table) {
        if (!dirty.test(table)) continue;
        RETURN_IF_FAILED(copyTablePage(table, other.tableEntry(table), other.sequence()));
    }
    other.clearEntries(V2Layout::kMaxTables, SystemPage::kEntries);
    pages_.writePageInPlace(std::move(*page));
    dirty.clearAll();
    return Result::Ok;
}

Result V2Volume::copyTablePage(unsigned table, PageNumber target, std::uint16_t sequence) {
    if (target >= pages_.physicalPageCount()) return Result::Damaged;
    auto page = pages_.readTablePage(table);
    if (!page) return page.error();
    SystemPage(page->image()).setSequence(sequence);
    pages_.relocate(*page, target);
    return pages_.write(std::move(*page), WriteMode::InPlace);
}

Result V2Volume::releaseFreedPages() {
    pages_.state().writtenPages.reset(0);
    if (!pages_.state().freedLog.isEmpty()) return V2FreedLog(pages_).freeLoggedPages();
    return recoverFreeList(pages_);
}

// The current root is the only one of its kind, so it is not programmed without need, and only
// once the other copy is whole and closed: then a tear of this program leaves a twin to rebuild it
// from.
Result V2Volume::clearSpareEntries() {
    auto page = pages_.readCurrentRoot();
    if (!page) return page.error();
    SystemPage root(page->image());
    if (root.hasNoEntries(V2Layout::kMaxTables, SystemPage::kEntries)) return Result::Ok;
    root.clearEntries(V2Layout::kMaxTables, SystemPage::kEntries);
    return pages_.writePageThrough(std::move(*page));
}

}  // namespace VTR

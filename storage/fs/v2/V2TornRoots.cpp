// V2Volume: a root that was torn while it was programmed, and none of whose entries can be
// trusted. The system pages hold the two roots and the tables of both copies, and the boot record
// names the roots' pages, so the tables of one copy lie on the system pages that the other copy
// leaves.

#include <algorithm>

#include "fs/v2/V2Volume.h"

namespace VTR {
// The checksum leaves out the header, and with it the state and the sequence that a root's
// programs change, so a tear there leaves a page that reads cleanly. The root on page A has even
// sequences and the one on page B odd ones, and only the current root is in any state but idle or
// open, which tells how far its commit has come. A header that makes no such root counts as torn:
// where its twin holds all it held, it is built again, and where not, it stays lost.
bool V2Volume::hasSoundHeader(const SystemPage& root, bool isCurrent) const {
    const bool known =
        isCurrent || root.state() == RootState::Idle || root.state() == RootState::Open;
    return root.is(SystemKind::Root) && pages_.sequenceFits(root.sequence(), isCurrent) && known;
}

// Once the boot record names the current root, its last program is the one that closes it, when
// the other copy is equal to it and idle. A tear of that program leaves each table of the current
// copy equal to the other copy's table of the same number, and that is how they are told apart: a
// table does not say which one it is. Where no such twin exists, the root stays lost.
//
// The equality is what counts, not the other root's state: a tear that spoils its neighbours on a
// larger page may have taken the current root while the other one was open, and before any table
// of the open copy had changed.
Result V2Volume::recoverTornCurrentRoot() {
    if (failed(rebuildCurrentRoot())) return lostCurrentRoot();
    // The root comes back as committed, so that all that follows its commit is done again.
    return storeAndFinishCommit();
}

// A root that cannot be read is reported as a page buffer that V2 did not get, and one that reads
// as no root as damage.
Result V2Volume::lostCurrentRoot() {
    const IKDOSDisk& disk = pages_.disk();
    if (deviceFailed(disk)) return disk.lastError();
    const auto page = pages_.readPhysicalPage(pages_.currentRootPage());
    if (deviceFailed(disk)) return disk.lastError();
    return page ? Result::Damaged : Result::OutOfMemory;
}

Result V2Volume::rebuildCurrentRoot() {
    const auto roots = pages_.rootPages();
    const Result other = checkRoot(roots.other, false);
    if (other != Result::Ok && other != Result::TransactionOpen) return other;
    auto places = tablePlacesFor(roots.current, roots.other);
    if (!places) return places.error();

    std::vector<PageNumber> tables;
    for (unsigned table = 0; table < pages_.layout().tables(); ++table) {
        const auto twin = pages_.readTablePage(roots.other, table);
        if (!twin) return twin.error();
        const auto found = findTableLike(*twin, *places);
        if (!found) return found.error();
        tables.push_back(*found);
        std::erase(*places, *found);
    }
    return writeRoot(roots.current, RootState::Committed, pages_.descriptor().sequence, tables);
}

// Only the entries count: a table that is copied takes the sequence of its new root.
Expected<PageNumber> V2Volume::findTableLike(const PageLease& twin,
                                             std::span<const PageNumber> places) {
    for (const PageNumber place : places) {
        const auto page = pages_.readPhysicalPage(place);
        if (page.error() == Result::CheckFailed) continue;
        if (!page) return page.error();
        if (SystemPage(page->image()).is(SystemKind::Map) &&
            std::ranges::equal(dataArea(page->image()), dataArea(twin.image()))) {
            return place;
        }
    }
    return Result::Damaged;
}

// The current copy alone tells what was committed, and the other copy is made anew from it, its
// tables placed from the highest page down as a format places them. Its root keeps the parity of
// the other root, and is left open: until it is closed, a mount copies the tables again.
Result V2Volume::rebuildOtherCopy() {
    const auto roots = pages_.rootPages();
    auto places = tablePlacesFor(roots.other, roots.current);
    if (!places) return places.error();
    std::ranges::reverse(*places);
    const auto sequence = static_cast<std::uint16_t>(pages_.descriptor().sequence - 1);
    for (unsigned table = 0; table < places->size(); ++table) {
        RETURN_IF_FAILED(copyTablePage(table, (*places)[table], sequence));
    }
    return writeRoot(roots.other, RootState::Open, sequence, *places);
}

// In ascending order.
Expected<std::vector<PageNumber>> V2Volume::tablePlacesFor(PageNumber root, PageNumber twin) {
    auto left = pages_.pagesLeftBy(twin);
    if (!left) return left.error();
    const auto found = std::ranges::find(*left, root);
    if (found == left->end() || left->size() != pages_.layout().tables() + 1) {
        return Result::Damaged;
    }
    left->erase(found);
    return left;
}

Result V2Volume::writeRoot(PageNumber root, RootState state, std::uint16_t sequence,
                           std::span<const PageNumber> tables) {
    auto page = pages_.blankPage(root);
    if (!page) return page.error();
    SystemPage stored(page->image());
    stored.init(SystemKind::Root, sequence);
    stored.setState(state);
    for (unsigned table = 0; table < tables.size(); ++table) {
        stored.setTableEntry(table, tables[table]);
    }
    pages_.writePageInPlace(std::move(*page));
    return Result::Ok;
}

}  // namespace VTR

/*
 * Checks, finds and writes the pair of superblocks whose states and sequences record how far a
 * transaction has come. Reads that must notice a torn header go through readSuperblock, which
 * judges it by its place. Writes start either from the superblock's own image or from its twin's,
 * and stamp a sequence with the parity of the place written. Which of the two is current is
 * decided by pages_.
 */
#include "fs/v3/V3Superblocks.h"

namespace VTR {

PageNumber V3Superblocks::pageOf(Which which) const {
    return which == Which::Current ? pages_.currentRootPage() : pages_.otherRootPage();
}

// The checksum leaves out the header, and with it the state and the sequence that a superblock's
// programs change. A tear there leaves a page that reads cleanly, so a superblock was torn as well
// when its header makes none: not of its type and kind, in a state that no superblock is written
// with, or with the sequence parity of the other place, since A always has even sequences and B
// odd ones.
Expected<PageLease> V3Superblocks::readSuperblock(PageNumber place) {
    auto page = pages_.readPhysicalPage(place);
    // Reported like a failed checksum, so that callers handle both kinds of tear in one way.
    if (page && !fitsItsPlace(SystemPage(page->image()), place)) return Result::CheckFailed;
    return page;
}

bool V3Superblocks::fitsItsPlace(const SystemPage& superblock, PageNumber place) const {
    // A has the higher place, so sequence 8 fits there and 7 fits B.
    const bool isA = place >= pages_.layout().superblockA();
    switch (superblock.state()) {
        case RootState::Idle:
        case RootState::Open:
        case RootState::Committed:
        case RootState::MapCopied:
            return superblock.is(SystemKind::Root) && (superblock.sequence() % 2 == 0) == isA;
    }
    return false;
}

Expected<V3Superblocks::Found> V3Superblocks::findSuperblocks() {
    Found found;
    const auto a = findSuperblockIn(pages_.layout().superblockA(), found.anyPageTorn);
    if (!a) return a.error();
    const auto b = findSuperblockIn(pages_.layout().superblockB(), found.anyPageTorn);
    if (!b) return b.error();
    found.a = *a;
    found.b = *b;
    return found;
}

// The search goes on after a match, so that a torn page behind it is still reported; of several
// matches the last counts. The header is not checked against its place here, which readStamp does
// later.
Expected<std::optional<PageNumber>> V3Superblocks::findSuperblockIn(PageNumber first, bool& torn) {
    std::optional<PageNumber> found;
    for (unsigned page = first; page < first + pages_.layout().sectorsPerPage(); ++page) {
        const auto lease = pages_.readPhysicalPage(page);
        if (lease.error() == Result::CheckFailed) {
            torn = true;
            continue;
        }
        if (!lease) return lease.error();
        if (SystemPage(lease->image()).is(SystemKind::Root)) found = page;
    }
    return found;
}

Expected<std::optional<V3Superblocks::Stamp>> V3Superblocks::readStamp(PageNumber page) {
    const auto lease = readSuperblock(page);
    // A tear is an answer and not an error: it gives an empty stamp, while a device failure is
    // returned as such.
    if (lease.error() == Result::CheckFailed) return std::optional<Stamp>();
    if (!lease) return lease.error();
    const SystemPage superblock(lease->image());
    return std::optional(Stamp{superblock.state(), superblock.sequence()});
}

Expected<bool> V3Superblocks::transactionOpen() {
    const auto page = pages_.readPhysicalPage(pageOf(Which::Current));
    if (!page) return page.error();
    return SystemPage(page->image()).state() == RootState::Open;
}

Expected<Reference> V3Superblocks::readPendingEntry() {
    const auto page = pages_.readPhysicalPage(pageOf(Which::Current));
    if (!page) return page.error();
    const Reference pending = SuperblockPage(page->image()).counters().pendingEntry;
    return pending.value() == SystemPage::kNoPage ? kNil : pending;
}

Result V3Superblocks::loadCurrentHeader() {
    RETURN_IF_FAILED(pages_.disk().flushSectors());
    const auto page = pages_.readSystemPage(pageOf(Which::Current), SystemKind::Root);
    if (!page) return page.error();
    const SuperblockPage superblock(page->image());
    superblock.loadHeader(pages_.descriptor());
    pages_.state().counters = superblock.counters();
    return Result::Ok;
}

Result V3Superblocks::writeSuperblock(RootState state, Which target) {
    auto page = pages_.readPhysicalPage(pageOf(target));
    if (!page) return page.error();
    SuperblockPage superblock(page->image());
    superblock.setState(state);
    // With 8 in the descriptor, the current superblock gets 8 and the other 7, so each keeps its
    // parity.
    superblock.setSequence(pages_.descriptor().sequence - (target == Which::Current ? 0 : 1));
    superblock.storeHeader(pages_.descriptor(), pages_.state().counters);
    return pages_.writePageThrough(std::move(*page));
}

Expected<PageLease> V3Superblocks::readTwinAs(Which target) {
    const PageNumber twin = pageOf(target == Which::Current ? Which::Other : Which::Current);
    auto page = pages_.readPhysicalPage(twin);
    if (!page) return page;
    // A twin with a bad header must not be spread over the target.
    if (!fitsItsPlace(SystemPage(page->image()), twin)) return Result::Damaged;
    // Only the place changes; the sequence still has the twin's parity, and the caller has to
    // shift it by an odd step before writing.
    pages_.relocate(*page, pageOf(target));
    return page;
}

Result V3Superblocks::transferSuperblock(RootState state, Which target) {
    auto page = readTwinAs(target);
    if (!page) return page.error();
    SuperblockPage superblock(page->image());
    superblock.setState(state);
    // From a twin at 7 the current one gets 8; from a twin at 8 the other gets 7.
    superblock.setSequence(superblock.sequence() + (target == Which::Current ? 1 : -1));
    if (target == Which::Other) {
        superblock.storeHeader(pages_.descriptor(), pages_.state().counters);
    }
    return pages_.writePageThrough(std::move(*page));
}

// The order matters: loadCurrentHeader reads back the superblock that the transfer has just
// written.
Result V3Superblocks::adoptOtherSuperblock() {
    RETURN_IF_FAILED(transferSuperblock(RootState::Idle, Which::Current));
    return loadCurrentHeader();
}

Result V3Superblocks::copySuperblock(Which target) {
    auto page = readTwinAs(target);
    if (!page) return Result::Damaged;
    // One step gives the target's parity whichever of the two is rebuilt; the state remains the
    // twin's.
    page->header().setSequence(page->header().sequence() + 1);
    return pages_.writePageThrough(std::move(*page));
}

Result V3Superblocks::verifySuperblocks() {
    RETURN_IF_FAILED(verifySuperblock(Which::Current));
    const Result other = verifySuperblock(Which::Other);
    // TransactionOpen from the other one is passed on, so that a rebuilt superblock is reported;
    // other failures there become Damaged.
    return !failed(other) || other == Result::TransactionOpen ? other : Result::Damaged;
}

Result V3Superblocks::verifySuperblock(Which which) {
    const Result read = readSuperblock(pageOf(which)).error();
    // Only a tear is mended from the twin; another read failure goes to the caller.
    const bool rebuilt = read == Result::CheckFailed;
    RETURN_IF_FAILED(rebuilt ? copySuperblock(which) : read);

    // A rebuilt superblock has the twin's header, with a sequence of its own parity.
    const auto page = readSuperblock(pageOf(which));
    if (!page) return Result::Damaged;
    switch (SystemPage(page->image()).state()) {
        case RootState::Idle: return rebuilt ? Result::TransactionOpen : Result::Ok;
        case RootState::Open: return Result::TransactionOpen;
        case RootState::Committed: return Result::CommitPending;
        // MapCopied ends here as well: it is a step within a transaction, not a state to be left
        // in.
        default: return Result::Damaged;
    }
}

}  // namespace VTR

// V3Volume: the steps of a transaction.

#include "fs/v3/V3Volume.h"

namespace VTR {

using Which = V3Superblocks::Which;

Result V3Volume::writeBegin() {
    ++pages_.descriptor().sequence;
    pages_.state().counters.pendingEntry = pendingEntry_;
    pages_.state().pendingInSession = pendingEntry_ != kNil;
    return superblocks_.writeSuperblock(RootState::Open, Which::Current);
}

Result V3Volume::writeCommit() {
    RETURN_IF_FAILED(PageLists(pages_).mendFreeHead());
    RETURN_IF_FAILED(pages_.disk().flushSectors());
    RETURN_IF_FAILED(superblocks_.writeSuperblock(RootState::Committed, Which::Current));
    return recover(Remedy::CompleteCommit);
}

Result V3Volume::recover(Remedy remedy) {
    switch (remedy) {
        case Remedy::RollBack: return rollBack();
        case Remedy::CompleteCommit:
            RETURN_IF_FAILED(superblocks_.loadCurrentHeader());
            RETURN_IF_FAILED(completeCommit());
            [[fallthrough]];
        case Remedy::Adopt:
            RETURN_IF_FAILED(superblocks_.adoptOtherSuperblock());
            return superblocks_.closeOtherSuperblock();
        case Remedy::Close:
            RETURN_IF_FAILED(superblocks_.loadCurrentHeader());
            return superblocks_.closeOtherSuperblock();
        case Remedy::Nothing: return superblocks_.loadCurrentHeader();
    }
    CKPCErrorManager::fatal();
}

// The current superblock stays untouched throughout: were it torn now, a rollback would return to
// a map that has already been overwritten.
Result V3Volume::completeCommit() {
    RETURN_IF_FAILED(repairTornChainPage());
    RETURN_IF_FAILED(synchroniseMaps(V3Pages::Copy::Live));

    const auto pending = superblocks_.readPendingEntry();
    if (!pending) return pending.error();
    if (*pending != kNil) {
        RETURN_IF_FAILED(slots_.freeEntryChain(*pending));
        if (!pages_.state().pendingInSession) RETURN_IF_FAILED(slots_.rebuildRecycledStacks());
    }
    pages_.state().counters.pendingEntry = kNil;

    RETURN_IF_FAILED(pages_.disk().flushSectors());
    return superblocks_.transferSuperblock(RootState::MapCopied, Which::Other);
}

Result V3Volume::rollBack() {
    RETURN_IF_FAILED(superblocks_.transferSuperblock(RootState::Open, Which::Current));
    RETURN_IF_FAILED(superblocks_.loadCurrentHeader());
    RETURN_IF_FAILED(synchroniseMaps(V3Pages::Copy::Other));
    if (failed(pages_.disk().flushSectors())) return Result::MediumError;
    return superblocks_.writeSuperblock(RootState::Idle, Which::Current);
}

// The overwritten map pages take the sequence of the superblock that they belong to.
Result V3Volume::synchroniseMaps(V3Pages::Copy source) {
    const Which owner = source == V3Pages::Copy::Live ? Which::Other : Which::Current;
    const auto stamp = superblocks_.readStamp(superblocks_.pageOf(owner));
    if (!stamp) return stamp.error();
    // Only the other superblock can be lost here, and it is about to be written with this number.
    const std::uint16_t sequence = *stamp ? (*stamp)->sequence : pages_.descriptor().sequence - 1;
    return pages_.synchroniseMaps(source, sequence);
}

}  // namespace VTR

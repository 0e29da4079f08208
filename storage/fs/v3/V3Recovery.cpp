// V3Volume: finding out what an interruption has left.

#include "fs/v3/V3Volume.h"

namespace VTR {
namespace {

// How many sectors of a device page pass their checksum and differ from those of another page.
Expected<unsigned> soundSectorsUnlike(IKDOSDisk& disk, std::uint16_t page, std::uint16_t other) {
    const unsigned sectors = disk.sectorsPerPage();
    unsigned count = 0;
    for (unsigned index = 0; index < sectors; ++index) {
        PageImage own;
        PageImage others;
        RETURN_IF_FAILED(disk.readSector(page * sectors + index, own));
        RETURN_IF_FAILED(disk.readSector(other * sectors + index, others));
        if (own != others && !failed(disk.verifyChecksum(own))) ++count;
    }
    return count;
}

}  // namespace

Result V3Volume::mount() {
    pages_.descriptor().sparePage = sparePage();
    RETURN_IF_FAILED(repairTornPage());
    const auto found = examine();
    if (!found) return found.error();
    pages_.descriptor().sequence = found->sequence;
    RETURN_IF_FAILED(recover(found->remedy));
    return superblocks_.verifySuperblocks();
}

// No page needs repair: within a mount, the disk itself remembers a write that failed.
Result V3Volume::recoverFromFailure() {
    pages_.state().touchedMapPages.clearAll();
    pages_.state().pendingInSession = false;
    const auto found = examine();
    if (!found) return found.error();
    // Within a mount, a rollback counts as the next turn of the same superblock.
    pages_.descriptor().sequence = found->sequence + (found->remedy == Remedy::RollBack ? 2 : 0);
    return recover(found->remedy);
}

std::uint16_t V3Volume::sparePage() const {
    const V3Layout& layout = pages_.layout();
    return pages_.descriptor().firstPage + layout.firstSparePage() / layout.sectorsPerPage();
}

Expected<V3Volume::RecoveryCase> V3Volume::examine() {
    const auto found = superblocks_.findSuperblocks();
    if (!found) return found.error();
    if (!found->a && !found->b) return Result::NotFound;

    CKPartitionDescriptor& descriptor = pages_.descriptor();
    descriptor.pageA = found->a.value_or(pages_.layout().superblockA());
    descriptor.pageB = found->b.value_or(pages_.layout().superblockB());
    return classifySuperblocks(descriptor.pageB, descriptor.pageA);
}

Expected<V3Volume::RecoveryCase> V3Volume::classifySuperblocks(PageNumber pageB, PageNumber pageA) {
    using State = std::optional<RootState>;
    using Stamp = std::optional<V3Superblocks::Stamp>;
    constexpr State kLost;

    // The same seven situations arise with either superblock as the current one.
    constexpr struct {
        State current;
        State other;
        Remedy remedy;
    } kInterruptions[] = {
        {RootState::Open, RootState::Idle, Remedy::RollBack},
        {kLost, RootState::Idle, Remedy::RollBack},
        {RootState::Committed, RootState::Idle, Remedy::CompleteCommit},
        {RootState::Committed, kLost, Remedy::CompleteCommit},
        {RootState::Committed, RootState::MapCopied, Remedy::Adopt},
        {kLost, RootState::MapCopied, Remedy::Adopt},
        {RootState::Idle, RootState::MapCopied, Remedy::Close},
    };

    const auto b = superblocks_.readStamp(pageB);
    if (!b) return b.error();
    const auto a = superblocks_.readStamp(pageA);
    if (!a) return a.error();
    const auto stateOf = [](const Stamp& stamp) { return stamp ? State(stamp->state) : State(); };

    if (stateOf(*a) == RootState::Idle && stateOf(*b) == RootState::Idle) {
        const bool aIsNewer = compareSequence((*a)->sequence, (*b)->sequence) > 0;
        return RecoveryCase{Remedy::Nothing, (aIsNewer ? *a : *b)->sequence};
    }
    for (const bool aIsCurrent : {false, true}) {
        const Stamp& current = aIsCurrent ? *a : *b;
        const Stamp& other = aIsCurrent ? *b : *a;
        for (const auto& known : kInterruptions) {
            if (stateOf(current) != known.current || stateOf(other) != known.other) continue;
            const std::uint16_t sequence = current ? current->sequence : other->sequence + 1;
            // With the wrong parity the remedy would overwrite the superblock that it relies on.
            if ((sequence % 2 == 0) != aIsCurrent) return Result::Damaged;
            return RecoveryCase{known.remedy, sequence};
        }
    }
    return Result::Damaged;
}

Expected<bool> V3Volume::superblocksNeedRecovery() {
    const auto found = superblocks_.findSuperblocks();
    if (!found) return found.error();
    // The last write of a transaction can be torn behind its superblock. Left like that, the page
    // would be taken for the torn one after a later power cut, and get another page's content.
    if (!found->a || !found->b || found->anyPageTorn) return true;
    const auto situation = classifySuperblocks(*found->b, *found->a);
    if (situation.error() == Result::Damaged) return true;
    if (!situation) return situation.error();
    return situation->remedy != Remedy::Nothing;
}

// A torn device page takes sectors with it that were not being written. The disk has saved them.
Result V3Volume::repairTornPage() {
    if (pages_.layout().sectorsPerPage() < 2 || !pages_.partition().isFormatted()) {
        return Result::Ok;
    }
    const auto interrupted = superblocksNeedRecovery();
    if (!interrupted || !*interrupted) return interrupted.error();
    const auto torn = findTornPage();
    if (!torn || *torn == IKDOSDisk::kNoDamagedPage) return torn.error();

    IKDOSDisk& disk = pages_.disk();
    const auto damagedSpare = disk.findDamagedPage(sparePage(), sparePage());
    if (!damagedSpare) return damagedSpare.error();
    if (*damagedSpare != IKDOSDisk::kNoDamagedPage) return Result::Damaged;

    const RedundantWritePause pause(disk);
    return disk.copyPage(*torn, sparePage());
}

// A page that has merely gone bad must keep its sound sectors, and is passed over.
Expected<std::uint16_t> V3Volume::findTornPage() {
    IKDOSDisk& disk = pages_.disk();
    for (std::uint16_t from = pages_.descriptor().firstPage;;) {
        const auto damaged = disk.findDamagedPage(from, pages_.descriptor().lastPage, sparePage());
        if (!damaged || *damaged == IKDOSDisk::kNoDamagedPage) return damaged;
        const auto differing = soundSectorsUnlike(disk, *damaged, sparePage());
        if (!differing) return differing.error();
        // One sector was being written.
        if (*differing <= 1) return damaged;
        from = *damaged + 1;
    }
}

// With one sector to a device page, only the freeing of a chain can tear a page that is in use. A
// torn free page gets the spare page's content too, and loses it when the free list is rebuilt.
Result V3Volume::repairTornChainPage() {
    const CKFileSystemDataFlashV3DataStorage& state = pages_.state();
    const bool wasFreeingChain = state.counters.pendingEntry != kNil && !state.pendingInSession;
    if (pages_.layout().sectorsPerPage() > 1 || !wasFreeingChain) return Result::Ok;

    const auto torn = pages_.disk().findDamagedPage(pages_.descriptor().firstPage, sparePage() - 1);
    if (!torn || *torn == IKDOSDisk::kNoDamagedPage) return torn.error();
    return pages_.disk().copyPage(*torn, sparePage());
}

}  // namespace VTR

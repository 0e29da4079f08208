// V3Volume: finding out what an interruption has left.

#include <algorithm>
#include <iterator>

#include "fs/v3/V3ChainWork.h"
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

// Whether a page can be what a cut program of a copy left: each of its bits is the copy's, or set
// as the erase left it.
bool mayBeTornCopyOf(ConstBytes stored, ConstBytes copy) {
    bool differs = false;
    for (std::size_t byte = 0; byte < copy.size(); ++byte) {
        if ((stored[byte] & copy[byte]) != copy[byte]) return false;
        differs = differs || stored[byte] != copy[byte];
    }
    return differs;
}

using State = std::optional<RootState>;
using Which = V3Superblocks::Which;

// A rollback within a mount counts as the next turn of the same superblock, which then stands three
// ahead of the other.
constexpr std::uint16_t kAheadAfterRollback = 3;

State stateOf(const std::optional<V3Superblocks::Stamp>& stamp) {
    return stamp ? State(stamp->state) : State();
}

std::uint16_t following(const V3Superblocks::Stamp& stamp) {
    return stamp.sequence + 1;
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

// A mount that finds an idle pair takes the newer superblock for the current one. In every pair
// that the writes leave, its sequence is one ahead of the other's, or three after a rollback within
// a mount. Where it is not, a tear has changed one of the two, and which one cannot be told. But
// either holds what the other needs, since they differ at most in the free list that a rollback
// rebuilt: the older one counts as torn, and the rollback that rebuilds it from its twin rebuilds
// the free list as well.
Expected<V3Volume::RecoveryCase> V3Volume::classifySuperblocks(PageNumber pageB, PageNumber pageA) {
    auto b = superblocks_.readStamp(pageB);
    if (!b) return b.error();
    auto a = superblocks_.readStamp(pageA);
    if (!a) return a.error();

    if (stateOf(*a) == RootState::Idle && stateOf(*b) == RootState::Idle) {
        const bool aIsNewer = compareSequence((*a)->sequence, (*b)->sequence) > 0;
        Stamp& newer = aIsNewer ? *a : *b;
        Stamp& older = aIsNewer ? *b : *a;
        const std::uint16_t ahead = newer->sequence - older->sequence;
        if (ahead == 1 || ahead == kAheadAfterRollback) {
            return RecoveryCase{Remedy::Nothing, newer->sequence};
        }
        older.reset();
    }
    // Where two superblocks in the same state may each be the current one, the sequences tell.
    for (const bool mayBeTorn : {false, true}) {
        for (const bool aIsCurrent : {false, true}) {
            const auto found = interruptedAt(aIsCurrent ? *a : *b, aIsCurrent ? *b : *a, mayBeTorn);
            if (found) return *found;
        }
    }
    return Result::Damaged;
}

// Each step of a transaction writes one superblock, and gives the current one the sequence that
// follows on the other's. Where it does not, the program of the last step was torn. A tear leaves
// set bits that the program was to clear: the step that makes the current superblock idle beside
// the other's copied map can also leave it open, or with its map copied.
std::optional<V3Volume::RecoveryCase> V3Volume::interruptedAt(Stamp current, Stamp other,
                                                              bool sequenceMayBeTorn) {
    constexpr State kLost;
    constexpr struct Interruption {
        State current;
        State other;
        Remedy remedy;
        // The superblock that the last step wrote.
        Which written;
    } kInterruptions[] = {
        {RootState::Open, RootState::Idle, Remedy::RollBack, Which::Current},
        {kLost, RootState::Idle, Remedy::RollBack, Which::Current},
        {RootState::Committed, RootState::Idle, Remedy::CompleteCommit, Which::Current},
        {RootState::Committed, kLost, Remedy::CompleteCommit, Which::Other},
        {RootState::Committed, RootState::MapCopied, Remedy::Adopt, Which::Other},
        {kLost, RootState::MapCopied, Remedy::Adopt, Which::Current},
        {RootState::Idle, RootState::MapCopied, Remedy::Close, Which::Current},
        {RootState::Open, RootState::MapCopied, Remedy::Adopt, Which::Current},
        {RootState::MapCopied, RootState::MapCopied, Remedy::Adopt, Which::Current},
    };
    const auto find = [&]() -> const Interruption* {
        const auto found = std::ranges::find_if(kInterruptions, [&](const Interruption& known) {
            return stateOf(current) == known.current && stateOf(other) == known.other;
        });
        return found == std::end(kInterruptions) ? nullptr : &*found;
    };

    const Interruption* known = find();
    if (known != nullptr && current && other && current->sequence != following(*other)) {
        if (!sequenceMayBeTorn) return std::nullopt;
        (known->written == Which::Current ? current : other).reset();
        known = find();
    }
    if (known == nullptr) return std::nullopt;
    // Each superblock that is not lost has the parity of its place.
    return RecoveryCase{known->remedy, current ? current->sequence : following(*other)};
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

// With one sector to a device page, only the end of a commit that frees a chain rewrites pages in
// use, each after a copy of its new content in the spare page. Equal contents are common, and a
// tear in front of the checksum leaves a page that reads cleanly, so neither a page's likeness to
// the spare page nor a failed checksum tells that the copy was made for it. What the stored state
// does tell: the lists and the chain do not hold together as they are, and they do with the spare
// page's content in one page, which the end of the commit rewrites and which holds each bit of
// the spare page's or a set one. Where no page or more than one page fits, all stay as they are,
// and the mount goes no further.
Result V3Volume::repairTornChainPage() {
    const CKFileSystemDataFlashV3DataStorage& state = pages_.state();
    const bool wasFreeingChain = state.counters.pendingEntry != kNil && !state.pendingInSession;
    if (pages_.layout().sectorsPerPage() > 1 || !wasFreeingChain) return Result::Ok;

    V3ChainWork work(pages_, state.counters.pendingEntry);
    const Result asStored = work.walk();
    if (asStored != Result::Damaged) return asStored;
    const auto torn = findPageThatTheSpareMends(work);
    if (!torn) return torn.error();
    // Finishing the commit over lists that do not hold together would free and rebuild by links
    // that nothing vouches for, and could end in a partition that mounts with other contents.
    if (*torn == IKDOSDisk::kNoDamagedPage) return Result::Damaged;
    return pages_.disk().copyPage(*torn, sparePage());
}

// Where the program of the spare page itself was cut, the page that it was for is still whole.
Expected<std::uint16_t> V3Volume::findPageThatTheSpareMends(V3ChainWork& work) {
    PageImage spare;
    {
        const auto stored = pages_.readPageAsStored(pages_.layout().firstSparePage());
        if (!stored) return stored.error();
        if (!stored->isIntact()) return IKDOSDisk::kNoDamagedPage;
        spare = stored->buffer().image;
    }

    std::uint16_t mended = IKDOSDisk::kNoDamagedPage;
    for (PageNumber physical = 0; physical < pages_.layout().logicalPages(); ++physical) {
        {
            const auto stored = pages_.readPageAsStored(physical);
            if (!stored) return stored.error();
            if (!mayBeTornCopyOf(stored->buffer().image, spare)) continue;
        }
        const Result walked = work.walk(V3ChainWork::StandIn{physical, &spare});
        if (walked == Result::Damaged || (walked == Result::Ok && !work.rewrites(physical))) {
            continue;
        }
        RETURN_IF_FAILED(walked);
        if (mended != IKDOSDisk::kNoDamagedPage) return IKDOSDisk::kNoDamagedPage;
        // A page and its one sector have the same number.
        mended = pages_.descriptor().firstPage + physical;
    }
    return mended;
}

}  // namespace VTR

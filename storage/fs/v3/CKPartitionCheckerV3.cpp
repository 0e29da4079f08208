/*
 * Checks an unmounted or mounted V3 partition and answers with the first finding. An Inspection
 * locates the superblocks, checks both, and then compares the lists, the recycled stacks and the
 * page counts with what the current superblock says. Its steps share the partition's descriptor
 * and the page map, so their order matters: the first step fills in the places and the sequence
 * that the later ones go by.
 */
#include "fs/v3/CKPartitionCheckerV3.h"

#include "fs/v3/V3Superblocks.h"

namespace VTR {

// One run of the check.
class CKPartitionCheckerV3::Inspection {
public:
    Inspection(const CKPartitionCheckerV3& checker, V3Pages& pages, PageMap& pageMap)
        : checker_(checker), pages_(pages), pageMap_(pageMap) {}

    Finding run() {
        if (!reloadSuperblockPages()) return Finding::NoPartition;
        // A mounted partition keeps the header that it has in memory; otherwise the descriptor is
        // loaded from the current superblock before anything is compared with it.
        if (!pages_.partition().isMounted()) RETURN_IF_FOUND(reloadHeader());
        RETURN_IF_FOUND(checkSuperblocks());
        return checkLists();
    }

private:
    bool reloadSuperblockPages();
    std::uint16_t newerSequence();
    Finding reloadHeader();
    Finding checkSuperblocks();
    Finding checkSuperblock(PageNumber place, bool isCurrent);
    Finding checkLists();
    bool walkRecycled(PageNumber top);
    static Finding checkCounts(const SuperblockPage& superblock, unsigned free, unsigned used);

    const CKPartitionCheckerV3& checker_;
    V3Pages& pages_;
    PageMap& pageMap_;
};

bool CKPartitionCheckerV3::Inspection::reloadSuperblockPages() {
    const auto found = V3Superblocks(pages_).findSuperblocks();
    // One superblock is enough to go on. The place of a missing one becomes kNoPage, and
    // checkSuperblocks deals with it later.
    if (!found || (!found->a && !found->b)) return false;
    pages_.descriptor().pageA = found->a.value_or(SystemPage::kNoPage);
    pages_.descriptor().pageB = found->b.value_or(SystemPage::kNoPage);
    // Comes after both places are set, because newerSequence reads the pages through the
    // descriptor.
    pages_.descriptor().sequence = newerSequence();
    return true;
}

std::uint16_t CKPartitionCheckerV3::Inspection::newerSequence() {
    std::optional<std::uint16_t> newer;
    for (const PageNumber place : {pages_.descriptor().pageB, pages_.descriptor().pageA}) {
        const auto page = pages_.readPhysicalPage(place);
        // An unreadable page is passed over, so the sequence of the other one counts; when neither
        // can be read, the answer is 0.
        if (!page) continue;
        const std::uint16_t sequence = page->header().sequence();
        if (!newer || compareSequence(sequence, *newer) > 0) newer = sequence;
    }
    return newer.value_or(0);
}

Finding CKPartitionCheckerV3::Inspection::reloadHeader() {
    // What the disk cannot write back stays in its cache, where the check reads it.
    static_cast<void>(pages_.disk().flushSectors());
    const auto page = pages_.readPhysicalPage(pages_.currentRootPage());
    if (!page) return Finding::RootUnreadable;
    // Tested before loading, so that a page of another type never fills the descriptor.
    if (page->header().type() != PageType::System) return Finding::NotASystemPage;
    SuperblockPage(page->image()).loadHeader(pages_.descriptor());
    return Finding::Consistent;
}

Finding CKPartitionCheckerV3::Inspection::checkSuperblocks() {
    RETURN_IF_FOUND(checkSuperblock(pages_.currentRootPage(), true));
    const Finding other = checkSuperblock(pages_.otherRootPage(), false);
    // What is wrong with the other superblock is not told apart: a pending entry there is also
    // reported as OtherRootUnsound.
    return other == Finding::Consistent ? other : Finding::OtherRootUnsound;
}

Finding CKPartitionCheckerV3::Inspection::checkSuperblock(PageNumber place, bool isCurrent) {
    const auto page = pages_.readPhysicalPage(place);
    if (!page) return Finding::RootUnreadable;
    const SuperblockPage superblock(page->image());
    RETURN_IF_FOUND(checkRootHeader(pages_, superblock, isCurrent));
    // A superblock with nothing to free holds the descriptor's rootRef here, so any other value is
    // a chain whose freeing is still due.
    if (superblock.counters().pendingEntry != pages_.descriptor().rootRef) {
        return Finding::EntryPending;
    }
    const bool sound =
        pageMap_.claimPage(place, PageType::System) &&
        superblock.hasNoEntries(SuperblockPage::kFirstSpareEntry, SuperblockPage::kSpareEntriesEnd);
    return sound ? Finding::Consistent : Finding::SystemAreaBroken;
}

Finding CKPartitionCheckerV3::Inspection::checkLists() {
    const ListSurvey lists = checker_.surveyLists(pages_, pageMap_);
    // The survey's own finding goes first, as the page counts below rest on its result.
    RETURN_IF_FOUND(lists.finding);

    const auto page = pages_.readPhysicalPage(pages_.currentRootPage());
    if (!page) return Finding::RootUnreadable;
    const SuperblockPage superblock(page->image());
    const V3Counters counters = superblock.counters();
    // The members are read directly, without the change of kNoPage to nil that recycledHead makes;
    // walkRecycled finds the end of a stack itself.
    if (!walkRecycled(counters.recycledDirectoryHead)) return Finding::DirectoryStackBroken;
    if (!walkRecycled(counters.recycledDataHead)) return Finding::DataStackBroken;
    if (!walkRecycled(counters.recycledIndexHead)) return Finding::IndexStackBroken;
    // Asked only after the superblocks and the survey have had the page map. The walks above do
    // not claim pages in it.
    if (!pageMap_.allPagesClaimed(pages_.logicalPageCount())) return Finding::UnclaimedPage;

    // Physical pages beyond the logical ones count as used, though the survey does not include
    // them: with 1000 physical and 980 logical pages, 300 surveyed pages make 320 used.
    const unsigned ownPages = pages_.physicalPageCount() - pages_.logicalPageCount();
    return checkCounts(superblock, lists.freePages, lists.usedPages + ownPages);
}

bool CKPartitionCheckerV3::Inspection::walkRecycled(PageNumber top) {
    // An empty stack is sound, and a number beyond the physical pages ends the walk as nil does.
    for (PageNumber seen = 0; top != kNil.page() && top <= pages_.physicalPageCount(); ++seen) {
        const auto page = pages_.readTypedPage(top, PageType::Recycled);
        // No stack can hold more than all logical pages, so one page more means that the links run
        // in a circle. With 3 logical pages, the fourth page read has seen equal to 3 and fails.
        if (!page || seen == pages_.logicalPageCount()) return false;
        top = page->header().stackLink();
    }
    return true;
}

Finding CKPartitionCheckerV3::Inspection::checkCounts(const SuperblockPage& superblock,
                                                      unsigned free, unsigned used) {
    if (!superblock.is(SystemKind::Root)) return Finding::NotASystemPage;
    if (superblock.counters().freePageCount != free) return Finding::WrongFreeCount;
    // The division drops a remainder, so eighths that do not fill a whole page are not compared.
    if (superblock.usedEighths() / kSlotsPerPage != used) return Finding::WrongUsedCount;
    return Finding::Consistent;
}

Finding CKPartitionCheckerV3::checkStructures(CKPartition& partition, PageMap& pageMap) {
    const auto layout = V3Layout::of(partition);
    // A size that V3 cannot lay out is a finding here, not a failed requirement.
    if (!layout) return Finding::NoPartition;
    V3Pages pages(partition, *layout);
    return Inspection(*this, pages, pageMap).run();
}

bool CKPartitionCheckerV3::verify(CKPartition& partition) {
    const auto layout = V3Layout::of(partition);
    if (!layout) return false;
    V3Pages pages(partition, *layout);
    return readsAndChecks(pages);
}

}  // namespace VTR

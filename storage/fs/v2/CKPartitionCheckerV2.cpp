/*
 * Claims the pages of a partition in a PageMap, first the roots with their tables and then the
 * lists, which are checked against what is claimed by then. The first finding ends the check.
 * checkListsOnly() starts from a map of its own and claims no root or table in it.
 */
#include "fs/v2/CKPartitionCheckerV2.h"

#include "fs/v2/V2Pages.h"

namespace VTR {
namespace {

Finding checkTable(PartitionPages& pages, PageMap& pageMap, PageNumber table) {
    const auto page = pages.readPhysicalPage(table);
    if (!page) return Finding::SystemAreaBroken;
    if (!SystemPage(page->image()).is(SystemKind::Map)) return Finding::NotASystemPage;
    return pageMap.claimPage(table, PageType::System) ? Finding::Consistent
                                                      : Finding::SystemAreaBroken;
}

}  // namespace

Finding CKPartitionCheckerV2::checkStructures(CKPartition& partition, PageMap& pageMap) {
    const auto layout = V2Layout::of(partition.getPageCount());
    if (!layout) return Finding::RootUnreadable;
    V2MappedPages pages(partition, *layout);
    RETURN_IF_FOUND(checkRoots(pages, pageMap));
    return checkListsCoverPartition(pages, pageMap);
}

Finding CKPartitionCheckerV2::checkListsOnly(CKPartition* partition) {
    RETURN_IF_FOUND(prepare(partition));
    const auto layout = V2Layout::of(partition->getPageCount());
    // A size without a layout counts against the free list here, while checkStructures() answers
    // RootUnreadable.
    if (!layout) return Finding::FreeListBroken;
    V2MappedPages pages(*partition, *layout);
    PageMap pageMap(pages.physicalPageCount());
    return surveyLists(pages, pageMap).finding;
}

Finding CKPartitionCheckerV2::checkRoots(V2MappedPages& pages, PageMap& pageMap) {
    const auto roots = pages.rootPages();
    // A finding on the current root is passed on as it is, while whatever is wrong with the other
    // becomes OtherRootUnsound. Both claim from one map, so the current root has to go first to
    // have its pages before the other asks for them.
    RETURN_IF_FOUND(checkRoot(pages, pageMap, roots.current, true));
    const Finding other = checkRoot(pages, pageMap, roots.other, false);
    return other == Finding::Consistent ? other : Finding::OtherRootUnsound;
}

Finding CKPartitionCheckerV2::checkRoot(PartitionPages& pages, PageMap& pageMap, PageNumber root,
                                        bool isCurrent) {
    const auto page = pages.readPhysicalPage(root);
    if (!page) return Finding::RootUnreadable;
    const SystemPage stored(page->image());
    RETURN_IF_FOUND(checkRootHeader(pages, stored, isCurrent));
    if (!pageMap.claimPage(root, PageType::System)) return Finding::SystemAreaBroken;

    unsigned table = 0;
    for (; table < V2Layout::kMaxTables && stored.tableEntry(table) != SystemPage::kNoPage;
         ++table) {
        RETURN_IF_FOUND(checkTable(pages, pageMap, stored.tableEntry(table)));
    }
    // Tables have to fill the entries from 0 without a gap. With entries 0, 1 and 3 set, the loop
    // stops at 2, and entry 3 makes the root SystemAreaBroken.
    return stored.hasNoEntries(table, SystemPage::kEntries) ? Finding::Consistent
                                                            : Finding::SystemAreaBroken;
}

bool CKPartitionCheckerV2::verify(CKPartition& partition) {
    const auto layout = V2Layout::of(partition.getPageCount());
    if (!layout) return false;
    V2MappedPages pages(partition, *layout);
    return readsAndChecks(pages);
}

}  // namespace VTR

#include "fs/PartitionChecker.h"

#include <algorithm>
#include <utility>

namespace VTR {
namespace {

using TypeLetter = std::pair<PageType, char>;
constexpr TypeLetter kTypeLetters[] = {
    {PageType::Boot, 'P'},     {PageType::Index, 'L'},  {PageType::Directory, 'I'},
    {PageType::Free, 'F'},     {PageType::Data, 'D'},   {PageType::System, 'A'},
    {PageType::Recycled, 'R'}, {PageType::Erased, 'U'},
};

constexpr std::pair<PageType, Finding> kListsInOrder[] = {
    {PageType::Free, Finding::FreeListBroken},
    {PageType::Directory, Finding::DirectoryListBroken},
    {PageType::Data, Finding::DataListBroken},
    {PageType::Index, Finding::IndexListBroken},
};

struct VisitedPage {
    PageNumber previous;
    PageNumber next;
    bool isRecycled;
};

std::optional<VisitedPage> visitPage(PartitionPages& pages, PageMap& pageMap, PageType list,
                                     PageNumber page) {
    const auto lease = pages.readLogicalPage(page);
    if (!lease || !pageMap.claimPage(pages.placeOf(*lease), list)) return std::nullopt;
    const PageHeader header = lease->header();
    if (!pages.belongsInList(header.type(), list)) return std::nullopt;
    return VisitedPage{header.previous().page(), header.next().page(),
                       header.type() == PageType::Recycled};
}

}  // namespace

char partitionTypeLetter(PageType type) {
    const auto* found = std::ranges::find(kTypeLetters, type, &TypeLetter::first);
    CKPCErrorManager::require(found != std::end(kTypeLetters));
    return found->second;
}

PageType partitionTypeFromLetter(char letter) {
    const auto* found = std::ranges::find(kTypeLetters, letter, &TypeLetter::second);
    CKPCErrorManager::require(found != std::end(kTypeLetters));
    return found->first;
}

bool PageMap::isPageClaimed(PageNumber page) const {
    CKPCErrorManager::require(page < pageMapSize());
    return letters_[page] != kUnclaimed;
}

bool PageMap::claimPage(PageNumber page, PageType claimant) {
    if (isPageClaimed(page)) return false;
    letters_[page] = partitionTypeLetter(claimant);
    return true;
}

bool PageMap::allPagesClaimed(PageNumber count) const {
    CKPCErrorManager::require(count <= pageMapSize());
    return std::ranges::count(std::span(letters_).first(count), kUnclaimed) == 0;
}

Finding PartitionChecker::prepare(const CKPartition* partition) {
    if (partition == nullptr) return Finding::NoPartition;
    if (partition->disk() == nullptr) return Finding::NoDisk;
    if (partition->descriptor() == nullptr) return Finding::NoDescriptor;
    savedListEnds_ = {};
    return partition->descriptor()->typeId == typeId_ ? Finding::Consistent
                                                      : Finding::WrongFileSystem;
}

Finding PartitionChecker::check(CKPartition* partition) {
    RETURN_IF_FOUND(prepare(partition));
    PageMap pageMap(partition->getPageCount());
    return checkStructures(*partition, pageMap);
}

bool PartitionChecker::readsAndChecks(PartitionPages& pages) {
    for (PageNumber page = 0; page < pages.logicalPageCount(); ++page) {
        if (!pages.readLogicalPage(page)) return false;
    }
    return check(&pages.partition()) == Finding::Consistent;
}

// A circle ends at the first page that is claimed twice.
std::optional<unsigned> PartitionChecker::walkList(PartitionPages& pages, PageMap& pageMap,
                                                   PageType list) const {
    const ListEnds ends = listEnds(pages.descriptor(), list);
    if (std::max(ends.head.page(), ends.tail.page()) >= pages.physicalPageCount()) {
        return std::nullopt;
    }
    if (PageLists(pages).isEmpty(list)) return 0;

    unsigned count = 0;
    PageNumber previous = kNil.page();
    for (PageNumber page = ends.head.page();;) {
        const auto visited = visitPage(pages, pageMap, list, page);
        if (!visited || visited->previous != previous) return std::nullopt;
        if (!visited->isRecycled || list == PageType::Free) ++count;

        const bool endsHere = visited->next == kNil.page();
        if (page == ends.tail.page()) return endsHere ? std::optional(count) : std::nullopt;
        const bool leadsToPageZero =
            list == PageType::Directory && (page == ends.head.page() || pageZeroMayFollowAnyPage());
        if (endsHere && !leadsToPageZero) return std::nullopt;
        previous = std::exchange(page, visited->next);
    }
}

PartitionChecker::ListSurvey PartitionChecker::surveyLists(PartitionPages& pages,
                                                           PageMap& pageMap) const {
    ListSurvey survey;
    for (const auto& [list, broken] : kListsInOrder) {
        const auto count = walkList(pages, pageMap, list);
        if (!count) return {.finding = broken};
        (list == PageType::Free ? survey.freePages : survey.usedPages) += *count;
    }
    return survey;
}

Finding PartitionChecker::checkListsCoverPartition(PartitionPages& pages, PageMap& pageMap) const {
    RETURN_IF_FOUND(surveyLists(pages, pageMap).finding);
    return pageMap.allPagesClaimed(pages.physicalPageCount()) ? Finding::Consistent
                                                              : Finding::UnclaimedPage;
}

Finding PartitionChecker::checkRootHeader(const PartitionPages& pages, const SystemPage& root,
                                          bool isCurrent) {
    if (!root.is(SystemKind::Root)) return Finding::NotASystemPage;
    if (!pages.sequenceFits(root.sequence(), isCurrent)) return Finding::WrongSequenceParity;
    if (root.state() == RootState::Open) return Finding::TransactionOpen;
    return root.state() == RootState::Idle ? Finding::Consistent : Finding::CommitUnfinished;
}

PartitionChecker::AllListEnds PartitionChecker::allListEnds(const CKPartition& partition) {
    const CKPartitionDescriptor& d = *partition.descriptor();
    return {d.freeHead,      d.freeTail,      d.dataHead,  d.dataTail,
            d.directoryHead, d.directoryTail, d.indexHead, d.indexTail};
}

void PartitionChecker::saveListEnds(const CKPartition& partition) {
    savedListEnds_ = allListEnds(partition);
}

bool PartitionChecker::listEndsMatch(const CKPartition& partition) const {
    return savedListEnds_ == allListEnds(partition);
}

bool PartitionChecker::sameListEnds(const CKPartition& a, const CKPartition& b) {
    return allListEnds(a) == allListEnds(b);
}

}  // namespace VTR

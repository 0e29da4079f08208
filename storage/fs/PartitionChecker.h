#pragma once

#include <array>
#include <optional>
#include <vector>

#include "fs/IKPartitionChecker.h"
#include "fs/PageLists.h"

// Leaves the enclosing function with the finding of a step, if it has one.
#define RETURN_IF_FOUND(step)                                                               \
    do {                                                                                    \
        if (const Finding finding = (step); finding != Finding::Consistent) return finding; \
    } while (false)

namespace VTR {

// The letter under which a page of a type is claimed, and the way back.
char partitionTypeLetter(PageType type);
PageType partitionTypeFromLetter(char letter);

// Which list or area has claimed each physical page of the partition under check.
class PageMap {
public:
    explicit PageMap(PageNumber pages) : letters_(pages, kUnclaimed) {}

    std::size_t pageMapSize() const { return letters_.size(); }
    bool isPageClaimed(PageNumber page) const;

    // False when the page has been claimed before.
    [[nodiscard]] bool claimPage(PageNumber page, PageType claimant);
    bool allPagesClaimed(PageNumber count) const;

private:
    static constexpr char kUnclaimed = 0;

    std::vector<char> letters_;
};

// What the three checkers do alike: the frame of a check, and the walk of the four page lists.
class PartitionChecker : public IKPartitionChecker {
public:
    Finding check(CKPartition* partition) final;

    // The eight list ends, kept for a later comparison. The next check() forgets them.
    void saveListEnds(const CKPartition& partition);
    bool listEndsMatch(const CKPartition& partition) const;
    static bool sameListEnds(const CKPartition& a, const CKPartition& b);

protected:
    // The first broken list, and the pages of those that are sound.
    struct ListSurvey {
        Finding finding = Finding::Consistent;
        unsigned freePages = 0;
        unsigned usedPages = 0;
    };

    explicit PartitionChecker(std::uint16_t typeId) : typeId_(typeId) {}

    // The findings that need no page.
    Finding prepare(const CKPartition* partition);

    virtual Finding checkStructures(CKPartition& partition, PageMap& pageMap) = 0;

    ListSurvey surveyLists(PartitionPages& pages, PageMap& pageMap) const;

    // The lists, and then whether they and earlier claims cover the whole partition.
    Finding checkListsCoverPartition(PartitionPages& pages, PageMap& pageMap) const;

    // Page 0 stands in the directory list, so a link to it there may lead on rather than end the
    // list. Whether page 0 may follow any page of that list, or only its head.
    virtual bool pageZeroMayFollowAnyPage() const { return true; }

    // What a V2 root and a V3 superblock have in common: kind, sequence and state.
    static Finding checkRootHeader(const PartitionPages& pages, const SystemPage& root,
                                   bool isCurrent);

    // The frame of verify().
    bool readsAndChecks(PartitionPages& pages);

private:
    using AllListEnds = std::array<Reference, 8>;

    // The list's pages without the recycled ones, or nothing when it is broken.
    std::optional<unsigned> walkList(PartitionPages& pages, PageMap& pageMap, PageType list) const;

    static AllListEnds allListEnds(const CKPartition& partition);

    std::uint16_t typeId_;
    AllListEnds savedListEnds_{};
};

}  // namespace VTR

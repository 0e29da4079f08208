#pragma once

#include "fs/SlotAllocator.h"
#include "fs/v2/V2Pages.h"

namespace VTR {

// V2's transactions. One begins by making the other root the current one, and changes only that
// root's tables. The commit is the store of the boot record, whose sequence tells which root is
// current: until then a mount returns to the old root, and after it a mount finishes the work.
class V2Volume : public TransactionalVolume {
public:
    V2Volume(CKPartition& partition, const V2Layout& layout) : pages_(partition, layout) {}

    V2Pages& pages() override { return pages_; }
    SlotAllocator& slots() override { return slots_; }

    Result mount();
    Expected<bool> isTransactionOpen();

private:
    unsigned systemPages() const override { return pages_.layout().systemAreaSize(); }
    Result writeBegin() override;
    Result writeCommit() override;
    Result recoverFromFailure() override;

    Result relocateSystemPages();
    Result relocateRoot();
    Result relocateTablePage(unsigned table);
    Result storeAndFinishCommit();
    Result finishCommit();
    Result closeRoot(PageNumber root);

    // V2Recovery.cpp
    Result checkRootPair();
    Result checkRoot(PageNumber root, bool isCurrent);
    Result recoverOpenTransaction();
    Result synchronizeCopies();
    Result copyTablePage(unsigned table, PageNumber target, std::uint16_t sequence);
    Result releaseFreedPages();
    Result clearSpareEntries();

    // V2TornRoots.cpp
    bool hasSoundHeader(const SystemPage& root, bool isCurrent) const;
    Result recoverTornCurrentRoot();
    Result lostCurrentRoot();
    Result rebuildCurrentRoot();
    Expected<PageNumber> findTableLike(const PageLease& twin, std::span<const PageNumber> places);
    Result rebuildOtherCopy();
    Expected<std::vector<PageNumber>> tablePlacesFor(PageNumber root, PageNumber twin);
    Result writeRoot(PageNumber root, RootState state, std::uint16_t sequence,
                     std::span<const PageNumber> tables);

    V2Pages pages_;
    SlotAllocator slots_{pages_};
};

}  // namespace VTR

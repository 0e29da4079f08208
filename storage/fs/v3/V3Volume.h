#pragma once

#include "fs/v3/V3Allocator.h"
#include "fs/v3/V3Superblocks.h"

namespace VTR {

class V3ChainWork;

// V3's transactions. The states of the current and the other superblock pass through
//
//     idle, idle -> open, idle -> committed, idle -> committed, map copied -> idle, map copied
//
// and back, so that a mount can tell how far a transaction came. "Committed" is the point of no
// return: before it a recovery rolls back, and after it the recovery takes the remaining steps.
class V3Volume : public TransactionalVolume {
public:
    V3Volume(CKPartition& partition, const V3Layout& layout) : pages_(partition, layout) {}

    V3Pages& pages() override { return pages_; }
    V3Allocator& slots() override { return slots_; }

    // Has the commit of the next transaction that this object begins free an index chain.
    void setPendingEntry(Reference first) { pendingEntry_ = first; }

    Result mount();

private:
    // What is left to do. Each step of a commit leads on to those after it.
    enum class Remedy { RollBack, CompleteCommit, Adopt, Close, Nothing };

    struct RecoveryCase {
        Remedy remedy;
        std::uint16_t sequence;
    };
    // Nothing for a superblock that was torn.
    using Stamp = std::optional<V3Superblocks::Stamp>;

    unsigned systemPages() const override { return pages_.layout().systemAreaPages(); }
    Result writeBegin() override;
    Result writeCommit() override;
    Result recoverFromFailure() override;

    Result recover(Remedy remedy);
    Result completeCommit();
    Result rollBack();
    Result synchroniseMaps(V3Pages::Copy source);

    // V3Recovery.cpp
    Expected<RecoveryCase> examine();
    Expected<RecoveryCase> classifySuperblocks(PageNumber pageB, PageNumber pageA);
    static std::optional<RecoveryCase> interruptedAt(Stamp current, Stamp other,
                                                     bool sequenceMayBeTorn);
    Expected<bool> superblocksNeedRecovery();
    Result repairTornPage();
    Expected<std::uint16_t> findTornPage();
    Result repairTornChainPage();
    Expected<std::uint16_t> findPageThatTheSpareMends(V3ChainWork& work);
    std::uint16_t sparePage() const;

    V3Pages pages_;
    V3Allocator slots_{pages_};
    V3Superblocks superblocks_{pages_};
    Reference pendingEntry_;
};

}  // namespace VTR

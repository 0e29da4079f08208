#pragma once

#include <optional>

#include "CKBitArray.h"
#include "fs/Entries.h"
#include "fs/v3/V3Pages.h"

namespace VTR {

// What the end of a commit that frees an index chain relies on before it rewrites anything: the
// page lists, which the rebuild of the free list walks, the slots that their pages mark as taken,
// and the chain up to its last entry not yet freed, with that entry's units. A walk writes
// nothing, and may be told to find one page holding other content, as though the flash held that
// there.
class V3ChainWork {
public:
    struct StandIn {
        PageNumber physical;
        const PageImage* image;
    };

    V3ChainWork(V3Pages& pages, Reference firstEntry);

    // Ok where the lists and the chain hold together, Damaged where they do not, or the medium's
    // code.
    Result walk(std::optional<StandIn> standIn = std::nullopt);

    // After a walk that held: whether the end of the commit rewrites the page, through the spare
    // page first. The freeing rewrites the pages of the chain that it reaches, and the rebuild of
    // the stacks every recycled page.
    bool rewrites(PageNumber physical) const {
        return physical < rewritten_.bitCount() && rewritten_.test(physical);
    }

private:
    struct StoredPage {
        PageImage image;
        PageNumber physical;
    };

    Expected<StoredPage> read(PageNumber logical);
    Result walkList(PageType type, CKBitArray& listed);
    Result checkSlots(PageNumber page, PageBytes image);
    Result walkChain();
    Result walkUnits(const IndexEntry& last);

    V3Pages& pages_;
    Reference firstEntry_;
    std::optional<StandIn> standIn_;
    CKBitArray rewritten_;
    // The units that an index entry names, by their reference.
    CKBitArray named_;
    // Those of them that an entry of the chain names, which the freeing gives back.
    CKBitArray namedByChain_;
    // The last entry of the chain that the freeing has not given back yet, nil for none.
    Reference lastEntry_ = kNil;
};

}  // namespace VTR

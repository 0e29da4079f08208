#pragma once

#include "fs/v2/V2Pages.h"

namespace VTR {

// The free pages that a transaction has borrowed, listed on log pages that it borrows as well.
// After a power cut the log is not read: the free list is rebuilt instead.
class V2FreedLog {
public:
    explicit V2FreedLog(V2Pages& pages) : pages_(pages), index_(pages.state().freedLog) {}

    Result logFreedPage(PageNumber logical);

    // Returns them all to the free list, last first, and empties the log.
    Result freeLoggedPages();

private:
    Result writeEntry(PageNumber logical);
    Expected<PageLease> startLogPage(std::uint16_t index);
    Expected<PageLease> readLogPage(PageNumber physical);
    Result freeLogPageEntries(PageNumber physical);

    V2Pages& pages_;
    CKFileSystemDataFlashV2ModifiedBlocksList& index_;
};

}  // namespace VTR

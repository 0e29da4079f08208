#pragma once

#include "CKBitArray.h"
#include "fs/TransactionalVolume.h"
#include "fs/v3/V3Layout.h"

namespace VTR {

// The part of V3's header that the descriptor has no room for. It ends the superblock.
struct V3Counters {
    // The top of the stack of recycled pages of a type. Page 0 ends a stack.
    PageNumber recycledHead(PageType type) const;
    void setRecycledHead(PageType type, PageNumber page);

    // The first index entry of a chain that the commit is to free.
    Reference pendingEntry;
    std::uint16_t freePageCount = 0;
    PageNumber recycledDirectoryHead = 0;
    PageNumber recycledIndexHead = 0;
    PageNumber recycledDataHead = 0;
};

// The run-time state of a mounted V3 partition.
struct CKFileSystemDataFlashV3DataStorage : TransactionalDataStorage {
    explicit CKFileSystemDataFlashV3DataStorage(const V3Layout& layout)
        : TransactionalDataStorage(kFileSystemV3), touchedMapPages(layout.mapIndexes(), true) {}

    // The map pages changed in the open transaction. Only on these does a moved mark count.
    CKBitArray touchedMapPages;
    V3Counters counters;
    // False for a pending entry that a recovery has found, whose chain may be partly freed.
    bool pendingInSession = false;
};

}  // namespace VTR

#pragma once

#include "CKBitArray.h"
#include "CKBlockBitmap.h"
#include "fs/TransactionalVolume.h"
#include "fs/v2/CKDOSAddressCache.h"
#include "fs/v2/CKFileSystemDataFlashV2ModifiedBlocksList.h"
#include "fs/v2/V2Layout.h"

namespace VTR {

// The run-time state of a mounted V2 partition.
struct CKFileSystemDataFlashV2DataStorage : TransactionalDataStorage {
    static constexpr std::uint32_t kWordsPerBlock = 32;

    explicit CKFileSystemDataFlashV2DataStorage(const V2Layout& layout)
        : TransactionalDataStorage(kFileSystemV2),
          dirtyTables(layout.tables(), true),
          freedLog(layout.logicalPages()),
          writtenPages(layout.logicalPages() + layout.systemAreaSize(), kWordsPerBlock, 0) {}

    CKDOSAddressCache addressCache;

    // What the open transaction has changed: mapping tables, borrowed pages and physical pages.
    CKBitArray dirtyTables;
    CKFileSystemDataFlashV2ModifiedBlocksList freedLog;
    CKBlockBitmap writtenPages;

    // The descriptor to return to after a failure.
    CKPartitionDescriptor committed;
};

}  // namespace VTR

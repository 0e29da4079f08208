/*
 * Formats a V2 partition and opens volumes over one. A format writes both roots and both copies of
 * the tables, then the root directory and the free pages, and describes the empty file system
 * last, so a step that fails returns before that. The layout is worked out from the page count at
 * each call, as nothing here keeps one.
 */
#include "fs/v2/CKFileSystemDataFlashV2.h"

#include "fs/Formatting.h"
#include "fs/v2/V2Volume.h"

namespace VTR {
namespace {

// A size that V2 cannot have is fatal here, so a caller unsure of it asks acceptsSize() first.
V2Layout layoutOf(const CKPartition& partition) {
    const auto layout = V2Layout::of(partition.getPageCount());
    CKPCErrorManager::require(layout.has_value());
    return *layout;
}

Result writeRootPage(V2MappedPages& pages, unsigned copy) {
    const V2Layout& layout = pages.layout();
    return writeSystemPage(
        pages, layout.rootPlace(copy), SystemKind::Root, copy, [&](PageBytes root) {
            // Each root names the tables of its own copy: with 100 pages, root 0 at 99 names table
            // 0 at 97, and root 1 at 98 names it at 96.
            for (unsigned table = 0; table < layout.tables(); ++table) {
                SystemPage(root).setTableEntry(table, layout.tablePlace(table, copy));
            }
        });
}

// From the end of the partition downwards.
Result writeSystemPages(V2MappedPages& pages) {
    const V2Layout& layout = pages.layout();
    for (const unsigned copy : {0U, 1U}) RETURN_IF_FAILED(writeRootPage(pages, copy));
    for (unsigned table = 0; table < layout.tables(); ++table) {
        for (const unsigned copy : {0U, 1U}) {
            RETURN_IF_FAILED(writeMapPage(pages, layout.tablePlace(table, copy), table, copy));
        }
    }
    pages.descriptor().pageA = layout.rootPlace(0);
    pages.descriptor().pageB = layout.rootPlace(1);
    return Result::Ok;
}

}  // namespace

std::unique_ptr<IKFileSystemDataStorage> CKFileSystemDataFlashV2::createDataStorage(
    CKPartition& partition) {
    return std::make_unique<CKFileSystemDataFlashV2DataStorage>(layoutOf(partition));
}

FlashFileSystem::Volume CKFileSystemDataFlashV2::volumeOf(CKPartition& partition) {
    return std::make_unique<V2Volume>(partition, layoutOf(partition));
}

bool CKFileSystemDataFlashV2::acceptsSize(const CKPartition& partition) const {
    return V2Layout::of(partition.getPageCount()).has_value();
}

Result CKFileSystemDataFlashV2::layOut(CKPartition& partition) {
    if (!acceptsSize(partition) || !layoutOf(partition).mapsEveryPage()) return Result::OutOfRange;
    V2MappedPages pages(partition, layoutOf(partition));
    // Resolving a logical page reads a table, so the tables have to stand before any step that
    // does so.
    RETURN_IF_FAILED(writeSystemPages(pages));
    RETURN_IF_FAILED(writeRootDirectoryPage(pages, kLongRootName));
    RETURN_IF_FAILED(writeFreePages(pages));
    describeEmptyFileSystem(pages, pages.layout().systemAreaSize());
    return Result::Ok;
}

Result CKFileSystemDataFlashV2::recoverAtMount(CKPartition& partition) {
    return V2Volume(partition, layoutOf(partition)).mount();
}

}  // namespace VTR

/*
 * Lays down an empty file system in place: superblocks and map copies first, then the spare device
 * page, the root directory and the free pages. The descriptor is filled before all of this,
 * because both superblocks are written from it. A failed write ends the formatting at once with
 * its error.
 */
#include "fs/v3/V3Format.h"

#include "fs/Formatting.h"
#include "fs/v3/SuperblockPage.h"

namespace VTR {
namespace {

constexpr std::string_view kRootName = "ROOT";

Result writeErasedPage(V3Pages& pages, PageNumber place) {
    auto page = pages.blankPage(place);
    if (!page) return page.error();
    initPage(page->image(), PageType::Erased);
    return pages.write(std::move(*page), WriteMode::InPlace);
}

Result writeSuperblockPages(V3Pages& pages, PageNumber place, unsigned copy) {
    // Fills the rest of the superblock's device page, last page first. With 8 sectors per page
    // these are place + 7 down to place + 1, and the superblock itself follows at place.
    for (unsigned filler = pages.layout().sectorsPerPage() - 1; filler > 0; --filler) {
        RETURN_IF_FAILED(writeErasedPage(pages, place + filler));
    }
    V3Counters counters;
    // One logical page is left out for the root directory, which is written later, as are the free
    // pages counted here.
    counters.freePageCount = pages.logicalPageCount() - 1;
    return writeSystemPage(pages, place, SystemKind::Root, copy, [&](PageBytes page) {
        SuperblockPage(page).storeHeader(pages.descriptor(), counters);
    });
}

// From the end of the partition downwards.
Result writeSystemPages(V3Pages& pages) {
    const V3Layout& layout = pages.layout();
    RETURN_IF_FAILED(writeSuperblockPages(pages, layout.superblockA(), 0));
    RETURN_IF_FAILED(writeSuperblockPages(pages, layout.superblockB(), 1));
    // Finishes one device page of copy 0 and its counterpart of copy 1 before the next group. With
    // 8 sectors per page, indexes 0 to 7 go to both copies before index 8 is written.
    for (unsigned group = 0; group < layout.mapPagesPerCopy(); group += layout.sectorsPerPage()) {
        for (const unsigned copy : {0U, 1U}) {
            for (unsigned index = 0; index < layout.sectorsPerPage(); ++index) {
                const PageNumber place = layout.mapPageLocation(group + index, copy);
                RETURN_IF_FAILED(writeMapPage(pages, place, group + index, copy));
            }
        }
    }
    return Result::Ok;
}

}  // namespace

Result formatV3(V3Pages& pages) {
    const V3Layout& layout = pages.layout();
    describeEmptyFileSystem(pages, layout.systemAreaPages() + layout.sectorsPerPage());
    RETURN_IF_FAILED(writeSystemPages(pages));
    for (unsigned index = 0; index < layout.sectorsPerPage(); ++index) {
        RETURN_IF_FAILED(writeErasedPage(pages, layout.firstSparePage() + index));
    }
    RETURN_IF_FAILED(writeRootDirectoryPage(pages, kRootName));
    RETURN_IF_FAILED(writeFreePages(pages));
    return pages.disk().flushSectors();
}

}  // namespace VTR

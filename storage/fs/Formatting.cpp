#include "fs/Formatting.h"

#include <algorithm>

#include "fs/Entries.h"
#include "fs/PageLists.h"

namespace VTR {

Result writeRootDirectoryPage(PartitionPages& pages, std::string_view rootName) {
    auto page = pages.blankPage(kRootReference.page());
    if (!page) return page.error();
    initPage(page->image(), PageType::Directory);
    page->header().setSlotBitmap(1U << kRootReference.slot());
    DirectoryEntry(page->image(), kRootReference.slot())
        .setInfo(initObjectInfo(rootName, EntryKind::Directory,
                                CKAccess::fromFlags(CKAccess::kReadWrite)));
    pages.descriptor().sequence = 0;
    pages.writePageInPlace(std::move(*page));
    return pages.disk().flushSectors();
}

Result writeFreePages(PartitionPages& pages) {
    PageLists lists(pages);
    const PageNumber count = pages.logicalPageCount();
    for (PageNumber page = 1; page < count; ++page) {
        RETURN_IF_FAILED(lists.writeFreePage(page, (page + 1) % count, page - 1));
    }
    return Result::Ok;
}

Result writeSystemPage(PartitionPages& pages, PageNumber place, SystemKind kind, unsigned copy,
                       const std::function<void(PageBytes)>& fill) {
    auto page = pages.blankPage(place);
    if (!page) return page.error();
    SystemPage(page->image()).init(kind, static_cast<std::uint16_t>(-copy));
    fill(page->image());
    return pages.write(std::move(*page), WriteMode::InPlace);
}

Result writeMapPage(PartitionPages& pages, PageNumber place, unsigned mapIndex, unsigned copy) {
    return writeSystemPage(pages, place, SystemKind::Map, copy, [&](PageBytes page) {
        const unsigned first = mapIndex * SystemPage::kEntries;
        const unsigned end =
            std::min<unsigned>(first + SystemPage::kEntries, pages.logicalPageCount());
        for (PageNumber logical = first; logical < end; ++logical) {
            SystemPage(page).setTableEntry(mapEntryOf(logical), logical);
        }
    });
}

void describeEmptyFileSystem(PartitionPages& pages, unsigned ownPages) {
    CKPartitionDescriptor& descriptor = pages.descriptor();
    descriptor.rootRef = kRootReference;
    descriptor.usedEighths = (ownPages + 1) * kSlotsPerPage;
    for (const PageType type : kUsedPageTypes) {
        const ListEnds ends = listEnds(descriptor, type);
        ends.head = ends.tail = kNil;
    }
    const PageNumber lastPage = pages.logicalPageCount() - 1;
    descriptor.freeHead = lastPage > 0 ? makeAddress(1) : kNil;
    descriptor.freeTail = makeAddress(lastPage);
}

}  // namespace VTR

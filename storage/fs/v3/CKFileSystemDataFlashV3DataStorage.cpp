/*
 * Maps a page type to the counter that holds its stack of recycled pages, through one member
 * pointer that reading and writing share.
 */
#include "fs/v3/CKFileSystemDataFlashV3DataStorage.h"

namespace VTR {
namespace {

PageNumber V3Counters::*stackOf(PageType type) {
    switch (type) {
        case PageType::Directory: return &V3Counters::recycledDirectoryHead;
        case PageType::Index: return &V3Counters::recycledIndexHead;
        case PageType::Data: return &V3Counters::recycledDataHead;
        default: CKPCErrorManager::fatal();
    }
}

}  // namespace

// A head stored as kNoPage reads as nil, so callers test for one end only.
PageNumber V3Counters::recycledHead(PageType type) const {
    const PageNumber head = this->*stackOf(type);
    return head == SystemPage::kNoPage ? kNil.page() : head;
}

void V3Counters::setRecycledHead(PageType type, PageNumber page) {
    this->*stackOf(type) = page;
}

}  // namespace VTR

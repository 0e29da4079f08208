#pragma once

#include <utility>

#include "disk/CKPageBufferList.h"

namespace VTR {

// A page buffer on loan from the cache, to which it returns exactly once.
//
// A changed image is handed to IKDOSDisk::markSectorDirty, or else discarded: a lease that just
// ends puts the image back as the sector's content. The cache does not hold a sector while it is
// on loan, so nobody borrows one sector twice at a time.
class PageLease {
public:
    PageLease(CKPageBufferList& home, CKPageBuffer& buffer) : home_(&home), buffer_(&buffer) {}
    PageLease(PageLease&& other) noexcept
        : home_(other.home_),
          buffer_(std::exchange(other.buffer_, nullptr)),
          intact_(other.intact_) {}
    PageLease& operator=(PageLease&&) = delete;
    ~PageLease() { releasePage(); }

    CKPageBuffer& buffer() const { return *buffer_; }
    PageBytes image() const { return buffer_->image; }
    PageHeader header() const { return PageHeader(image()); }

    // An image that is not the sector's verified content never stays in the cache, where the next
    // reader would take it for sound.
    bool isIntact() const { return intact_; }
    void setIntact(bool intact) { intact_ = intact; }

    // Ends the loan early.
    void releasePage() {
        if (buffer_ == nullptr) return;
        if (!intact_) buffer_->reset();
        CKPCErrorManager::require(home_->add(std::exchange(buffer_, nullptr)));
    }

    // Ends the loan and forgets the image, with any change that was still to be written.
    void discard() {
        intact_ = false;
        releasePage();
    }

private:
    CKPageBufferList* home_;
    CKPageBuffer* buffer_;
    bool intact_ = true;
};

// Answers CheckFailed in place of a lease that is not intact.
inline Expected<PageLease> onlyIntact(Expected<PageLease> page) {
    if (page && !page->isIntact()) return Result::CheckFailed;
    return page;
}

}  // namespace VTR

#pragma once

#include "fs/SystemPage.h"
#include "volume/CKPartition.h"

namespace VTR {

// The most pages that a file system can have.
inline constexpr PageNumber kMaxPartitionPages = kAddressablePages - 1;

// How a change reaches a logical page. A version without transactions knows no difference.
enum class WriteMode { InPlace, CopyOnWrite };

// The pages of one partition. The file systems' structures lie on logical pages; each version
// tells which physical page holds one and how it is rewritten. Any page number may come from the
// medium, so one beyond its range is Damaged.
class PartitionPages {
public:
    explicit PartitionPages(CKPartition& partition);
    PartitionPages(const PartitionPages&) = delete;
    PartitionPages& operator=(const PartitionPages&) = delete;
    virtual ~PartitionPages() = default;

    CKPartition& partition() const { return partition_; }
    IKDOSDisk& disk() const { return *partition_.disk(); }
    CKPartitionDescriptor& descriptor() const { return *partition_.descriptor(); }
    PageNumber physicalPageCount() const { return physicalPageCount_; }

    // What tells the versions apart.

    virtual PageNumber logicalPageCount() const = 0;
    virtual Expected<PageNumber> lookupPhysical(PageNumber logical) = 0;

    // Writes a page that readLogicalPage lent, sparing its committed content.
    virtual Result writeLogicalPage(PageLease page);

    // Writes a page just taken from the free list, which has no content to spare.
    virtual Result writeFreshPage(PageLease page);

    virtual bool belongsInList(PageType page, PageType list) const { return page == list; }

    // Logical pages. Here and below, a read "as stored" also lends a page that fails its checksum.

    virtual Expected<PageLease> readLogicalPage(PageNumber logical);
    Expected<PageLease> readLogicalPageAsStored(PageNumber logical);
    Expected<PageLease> readTypedPage(PageNumber logical, PageType type);
    Result write(PageLease page, WriteMode mode);

    // Physical pages. A read leaves the disk's code as the partition's last error.

    Expected<PageLease> readPhysicalPage(PageNumber physical);
    Expected<PageLease> readPageAsStored(PageNumber physical);

    // Damaged unless the page can be read and is a system page of that kind.
    Expected<PageLease> readSystemPage(PageNumber physical, SystemKind kind);

    // For a page that is written whole, whatever it held.
    Expected<PageLease> blankPage(PageNumber physical);

    void writePageInPlace(PageLease page);
    Result writePageThrough(PageLease page);

    PageNumber placeOf(const PageLease& page) const { return page.buffer().sector - firstSector_; }

    // The image is written to another place, and its old one stays as the flash has it.
    void relocate(PageLease& page, PageNumber physical) const {
        page.buffer().sector = firstSector_ + physical;
    }

    // Forgets every change that has not reached the flash.
    void dropCachedPages() { disk().dropCachedSectors(firstSector_, physicalPageCount_); }

    // The two roots or superblocks take turns: the parity of the sequence tells the current one.
    PageNumber currentRootPage() const { return rootPageFor(descriptor().sequence); }
    PageNumber otherRootPage() const { return rootPageFor(descriptor().sequence + 1); }
    void setCurrentRootPage(PageNumber physical) { rootPageFor(descriptor().sequence) = physical; }
    bool sequenceFits(std::uint16_t rootSequence, bool isCurrent) const {
        return (rootSequence % 2 == descriptor().sequence % 2) == isCurrent;
    }

private:
    PageNumber& rootPageFor(unsigned sequence) const {
        return sequence % 2 == 0 ? descriptor().pageA : descriptor().pageB;
    }

    CKPartition& partition_;
    SectorNumber firstSector_;
    PageNumber physicalPageCount_;
};

}  // namespace VTR

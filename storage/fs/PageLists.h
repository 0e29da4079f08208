#pragma once

#include <functional>
#include <optional>

#include "CKBitArray.h"
#include "fs/PartitionPages.h"

namespace VTR {

struct ListEnds {
    Reference& head;
    Reference& tail;
};

// The ends of the index, directory, free or data list. No other type has a list.
ListEnds listEnds(CKPartitionDescriptor& descriptor, PageType type);

// The order in which a partition's used pages are visited.
inline constexpr PageType kUsedPageTypes[] = {PageType::Directory, PageType::Index, PageType::Data};

// The doubly linked lists in which the pages of each type stand, with their ends in the
// descriptor. Page 0 is a member of the directory list and also the mark of an open end, so the
// ends are told by the head and the tail, never by the links.
class PageLists {
public:
    enum class End { Head, Tail };

    // A free page whose place on the flash is lent to another page's new content.
    struct BorrowedPage {
        PageNumber logical;
        PageNumber physical;
    };

    explicit PageLists(PartitionPages& pages) : pages_(pages) {}

    bool isEmpty(PageType type) const;
    PageNumber head(PageType type) const { return ends(type).head.page(); }

    // The neighbours' links keep the slot of `page`.
    Result linkPage(WriteMode mode, Reference page, PageType type, End end);
    Result unlinkPage(WriteMode mode, PageNumber page, PageType type);
    Result movePage(Reference page, PageType type, End end);

    // Reads the pages besides `page` whose links a move of it rewrites: its neighbours in `from`,
    // by the links in `header`, and the page at that end of `to` that it is to stand beside.
    Result readPagesToRelink(PageNumber page, const PageHeader& header, PageType from, PageType to,
                             End end);

    // Makes an unlinked page a free one, with its data kept, at the tail of the free list.
    Result appendFreePage(WriteMode mode, Reference page);

    // Takes the head off the free list without a write, so the new head's previous link is stale
    // until mendFreeHead(). `onLoan` is the page that needs the place, which may be that head.
    Expected<BorrowedPage> popFreePage();
    Expected<BorrowedPage> popFreePage(const PageLease& onLoan);
    Result mendFreeHead();

    // Visits a list from its head to its tail. The checksum does not cover the links, so a page
    // whose content has gone bad still leads on, provided that the next one links back to it.
    Result forEachPage(PageType type, const std::function<Result(PageLease)>& visit);

    // Makes every logical page that stands in no other list a free one, in ascending order.
    Result rebuildFreeList();

    // Writes an empty free page without reading the old one.
    Result writeFreePage(PageNumber physical, PageNumber next, PageNumber previous);

private:
    struct Links {
        std::optional<Reference> previous = std::nullopt;
        std::optional<Reference> next = std::nullopt;
    };

    struct EndPages {
        PageNumber head;
        PageNumber tail;
    };

    ListEnds ends(PageType type) const { return listEnds(pages_.descriptor(), type); }
    EndPages listEndPages(PageType type) const { return {head(type), ends(type).tail.page()}; }
    void setListHead(PageNumber page, PageType type) { ends(type).head = makeAddress(page); }
    void setListTail(PageNumber page, PageType type) { ends(type).tail = makeAddress(page); }

    Expected<PageLease> readListPage(PageNumber page, PageType type);
    Expected<Links> readPageLinks(PageNumber page, PageType type);
    Result setPageLinks(WriteMode mode, PageNumber page, PageType type, const Links& links);
    Result linkAtHead(WriteMode mode, Reference page, PageType type);
    Result linkAtTail(WriteMode mode, Reference page, PageType type);
    BorrowedPage detachFreeHead(const PageLease& head);
    Result markListPages(PageType type, CKBitArray& listed);

    PartitionPages& pages_;
};

}  // namespace VTR

#include "fs/PageLists.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace VTR {
namespace {

Result markListPage(const PageLease& page, CKBitArray& listed) {
    if (listed.test(page.buffer().logicalPage)) return Result::Damaged;
    listed.set(page.buffer().logicalPage);
    return Result::Ok;
}

}  // namespace

ListEnds listEnds(CKPartitionDescriptor& descriptor, PageType type) {
    switch (type) {
        case PageType::Index: return {descriptor.indexHead, descriptor.indexTail};
        case PageType::Directory: return {descriptor.directoryHead, descriptor.directoryTail};
        case PageType::Free: return {descriptor.freeHead, descriptor.freeTail};
        case PageType::Data: return {descriptor.dataHead, descriptor.dataTail};
        default: CKPCErrorManager::fatal();
    }
}

bool PageLists::isEmpty(PageType type) const {
    return type != PageType::Directory && head(type) == kNil.page();
}

Expected<PageLease> PageLists::readListPage(PageNumber page, PageType type) {
    auto lease = pages_.readLogicalPage(page);
    if (lease && !pages_.belongsInList(lease->header().type(), type)) return Result::Damaged;
    return lease;
}

Expected<PageLists::Links> PageLists::readPageLinks(PageNumber page, PageType type) {
    const auto lease = readListPage(page, type);
    if (!lease) return lease.error();
    Links links;
    if (page != listEndPages(type).head) links.previous = lease->header().previous();
    if (page != listEndPages(type).tail) links.next = lease->header().next();
    return links;
}

Result PageLists::setPageLinks(WriteMode mode, PageNumber page, PageType type, const Links& links) {
    auto lease = readListPage(page, type);
    if (!lease) return lease.error();
    if (links.previous) lease->header().setPagePrevious(*links.previous);
    if (links.next) lease->header().setNext(*links.next);
    return pages_.write(std::move(*lease), mode);
}

Result PageLists::linkPage(WriteMode mode, Reference page, PageType type, End end) {
    if (!isEmpty(type)) {
        return end == End::Head ? linkAtHead(mode, page, type) : linkAtTail(mode, page, type);
    }
    RETURN_IF_FAILED(setPageLinks(mode, page.page(), type, {.previous = kNil, .next = kNil}));
    setListHead(page.page(), type);
    setListTail(page.page(), type);
    return Result::Ok;
}

Result PageLists::linkAtHead(WriteMode mode, Reference page, PageType type) {
    const Reference oldHead = ends(type).head;
    RETURN_IF_FAILED(setPageLinks(mode, oldHead.page(), type, {.previous = page}));
    RETURN_IF_FAILED(setPageLinks(mode, page.page(), type, {.previous = kNil, .next = oldHead}));
    setListHead(page.page(), type);
    return Result::Ok;
}

Result PageLists::linkAtTail(WriteMode mode, Reference page, PageType type) {
    const Reference oldTail = ends(type).tail;
    RETURN_IF_FAILED(setPageLinks(mode, oldTail.page(), type, {.next = page}));
    // Copying the free list's tail may have borrowed that very page.
    if (isEmpty(type)) return Result::NoSpace;
    RETURN_IF_FAILED(setPageLinks(mode, page.page(), type, {.previous = oldTail, .next = kNil}));
    setListTail(page.page(), type);
    return Result::Ok;
}

Result PageLists::unlinkPage(WriteMode mode, PageNumber page, PageType type) {
    const auto links = readPageLinks(page, type);
    if (!links) return links.error();
    const Reference previous = links->previous.value_or(kNil);
    const Reference next = links->next.value_or(kNil);

    // The ends move first: a copy-on-write below borrows from the free list as it then stands.
    if (!links->previous) setListHead(next.page(), type);
    if (!links->next) setListTail(previous.page(), type);
    if (links->previous) {
        RETURN_IF_FAILED(setPageLinks(mode, previous.page(), type, {.next = next}));
    }
    if (links->next) return setPageLinks(mode, next.page(), type, {.previous = previous});
    return Result::Ok;
}

Result PageLists::movePage(Reference page, PageType type, End end) {
    RETURN_IF_FAILED(unlinkPage(WriteMode::CopyOnWrite, page.page(), type));
    return linkPage(WriteMode::CopyOnWrite, page, type, end);
}

Result PageLists::readPagesToRelink(PageNumber page, const PageHeader& header, PageType from,
                                    PageType to, End end) {
    std::vector<std::pair<PageNumber, PageType>> others;
    if (page != listEndPages(from).head) others.emplace_back(header.previous().page(), from);
    if (page != listEndPages(from).tail) others.emplace_back(header.next().page(), from);
    if (!isEmpty(to)) {
        others.emplace_back(end == End::Head ? head(to) : listEndPages(to).tail, to);
    }
    for (const auto& [other, type] : others) {
        if (other != page) RETURN_IF_FAILED(readListPage(other, type).error());
    }
    return Result::Ok;
}

Result PageLists::appendFreePage(WriteMode mode, Reference page) {
    auto lease = pages_.readLogicalPage(page.page());
    if (!lease) return lease.error();
    initPage(lease->image(), PageType::Free);
    RETURN_IF_FAILED(pages_.write(std::move(*lease), mode));
    return linkPage(mode, page, PageType::Free, End::Tail);
}

Expected<PageLists::BorrowedPage> PageLists::popFreePage() {
    if (isEmpty(PageType::Free)) return Result::NoSpace;
    const auto first = pages_.readTypedPage(head(PageType::Free), PageType::Free);
    if (!first) return first.error();
    return detachFreeHead(*first);
}

Expected<PageLists::BorrowedPage> PageLists::popFreePage(const PageLease& onLoan) {
    const bool isFreeHead =
        !isEmpty(PageType::Free) && onLoan.buffer().logicalPage == head(PageType::Free);
    return isFreeHead ? detachFreeHead(onLoan) : popFreePage();
}

PageLists::BorrowedPage PageLists::detachFreeHead(const PageLease& head) {
    const PageNumber logical = head.buffer().logicalPage;
    const bool wasLast = logical == listEndPages(PageType::Free).tail;
    setListHead(wasLast ? kNil.page() : head.header().next().page(), PageType::Free);
    if (wasLast) setListTail(kNil.page(), PageType::Free);
    return {logical, pages_.placeOf(head)};
}

Result PageLists::mendFreeHead() {
    if (isEmpty(PageType::Free)) return Result::Ok;
    return setPageLinks(WriteMode::InPlace, head(PageType::Free), PageType::Free,
                        {.previous = kNil});
}

Result PageLists::forEachPage(PageType type, const std::function<Result(PageLease)>& visit) {
    if (isEmpty(type)) return Result::Ok;
    PageNumber page = head(type);
    std::optional<PageNumber> doubtfulBefore;
    for (PageNumber visited = 0; visited < pages_.logicalPageCount(); ++visited) {
        auto lease = pages_.readLogicalPageAsStored(page);
        if (!lease) return lease.error();
        const PageHeader header = lease->header();
        const bool linksBack = !doubtfulBefore || header.previous().page() == *doubtfulBefore;
        if (!pages_.belongsInList(header.type(), type) || !linksBack) return Result::Damaged;

        doubtfulBefore = lease->isIntact() ? std::nullopt : std::optional(page);
        const PageNumber next = header.next().page();
        RETURN_IF_FAILED(visit(std::move(*lease)));
        if (page == listEndPages(type).tail) return Result::Ok;
        page = next;
    }
    return Result::Damaged;
}

Result PageLists::markListPages(PageType type, CKBitArray& listed) {
    return forEachPage(type, [&listed](PageLease page) { return markListPage(page, listed); });
}

Result PageLists::rebuildFreeList() {
    CKBitArray listed(pages_.logicalPageCount(), true);
    for (const PageType type : kUsedPageTypes) RETURN_IF_FAILED(markListPages(type, listed));
    if (!listed.test(kRootReference.page())) return Result::Damaged;

    const auto freePageAfter = [&listed](PageNumber page) -> PageNumber {
        const int found = listed.findNext(page, false);
        return found == CKBitArray::kNone ? kNil.page() : found;
    };
    PageNumber previous = kNil.page();
    setListHead(freePageAfter(previous), PageType::Free);
    for (PageNumber page = head(PageType::Free); page != kNil.page(); page = freePageAfter(page)) {
        const auto physical = pages_.lookupPhysical(page);
        if (!physical) return physical.error();
        RETURN_IF_FAILED(writeFreePage(*physical, freePageAfter(page), previous));
        previous = page;
    }
    setListTail(previous, PageType::Free);
    return Result::Ok;
}

Result PageLists::writeFreePage(PageNumber physical, PageNumber next, PageNumber previous) {
    auto page = pages_.blankPage(physical);
    if (!page) return page.error();
    initPage(page->image(), PageType::Free);
    std::ranges::fill(dataArea(page->image()), 0);
    page->header().setNext(makeAddress(next));
    page->header().setPagePrevious(makeAddress(previous));
    pages_.writePageInPlace(std::move(*page));
    return Result::Ok;
}

}  // namespace VTR

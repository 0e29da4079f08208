#include "fs/v3/V3ChainWork.h"

#include <algorithm>

#include "fs/PageLists.h"

namespace VTR {
namespace {

// A slot of an index page holds an entry while its bit is set.
constexpr std::uint8_t entryBit(Reference entry) {
    return static_cast<std::uint8_t>(1U << entry.slot());
}

void markUnitsOf(const IndexEntry& entry, CKBitArray& units) {
    for (unsigned position = 0; position < IndexEntry::kUnits; ++position) {
        const Reference unit = entry.getBlockAddress(position);
        if (unit == kNil) break;
        if (unit.value() < units.bitCount()) units.set(unit.value());
    }
}

bool isEmptySlot(PageBytes page, unsigned slot) {
    return std::ranges::all_of(slotPointer(page, slot),
                               [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

V3ChainWork::V3ChainWork(V3Pages& pages, Reference firstEntry)
    : pages_(pages),
      firstEntry_(firstEntry),
      rewritten_(pages.logicalPageCount(), true),
      named_(kAddressablePages * kSlotsPerPage - 1, true),
      namedByChain_(kAddressablePages * kSlotsPerPage - 1, true) {}

Result V3ChainWork::walk(std::optional<StandIn> standIn) {
    standIn_ = standIn;
    rewritten_.clearAll();
    named_.clearAll();
    namedByChain_.clearAll();
    lastEntry_ = kNil;
    RETURN_IF_FAILED(walkChain());
    CKBitArray listed(pages_.logicalPageCount(), true);
    for (const PageType type : kUsedPageTypes) RETURN_IF_FAILED(walkList(type, listed));
    return Result::Ok;
}

// A page that fails its checksum holds nothing that can be relied on, links included.
Expected<V3ChainWork::StoredPage> V3ChainWork::read(PageNumber logical) {
    if (logical >= pages_.logicalPageCount()) return Result::Damaged;
    const auto physical = pages_.lookupPhysical(logical);
    if (!physical) return physical.error();
    if (standIn_ && standIn_->physical == *physical) return StoredPage{*standIn_->image, *physical};

    auto page = pages_.readPageAsStored(*physical);
    if (!page) return page.error();
    if (!page->isIntact()) return Result::Damaged;
    return StoredPage{page->buffer().image, *physical};
}

// Stricter than the walks of the recovery: every page links back to the one before it, and the
// ends of the list are open.
Result V3ChainWork::walkList(PageType type, CKBitArray& listed) {
    ListEnds ends = listEnds(pages_.descriptor(), type);
    if (type != PageType::Directory && ends.head == kNil) return Result::Ok;

    PageNumber before = kNil.page();
    for (PageNumber page = ends.head.page();;) {
        if (page >= listed.bitCount() || listed.test(page)) return Result::Damaged;
        listed.set(page);
        auto stored = read(page);
        if (!stored) return stored.error();
        const PageHeader header(stored->image);
        if (!pages_.belongsInList(header.type(), type)) return Result::Damaged;
        if (header.previous().page() != before) return Result::Damaged;
        if (header.type() == PageType::Recycled) rewritten_.set(stored->physical);
        RETURN_IF_FAILED(checkSlots(page, stored->image));

        if (page == ends.tail.page()) {
            return header.next().page() == kNil.page() ? Result::Ok : Result::Damaged;
        }
        before = std::exchange(page, header.next().page());
    }
}

// Every entry in use names a unit, and every unit in use is named by an entry. A page is recycled
// once its last unit is given back; only the entries of the chain, which the freeing gives back
// whatever their pages hold, may name units on it. The entry that the freeing has reached may
// have been emptied already, its bit still set, for its page is rewritten after its units. The
// index list is walked before the data list.
Result V3ChainWork::checkSlots(PageNumber page, PageBytes image) {
    const PageHeader header(image);
    if (header.type() == PageType::Recycled) {
        for (unsigned slot = 0; slot < kSlotsPerPage; ++slot) {
            const std::uint32_t unit = makeAddress(page, slot).value();
            if (named_.test(unit) && !namedByChain_.test(unit)) return Result::Damaged;
        }
    }
    if (header.type() == PageType::Index) {
        for (unsigned slot = 0; slot < kSlotsPerPage; ++slot) {
            if ((header.slotBitmap() & (1U << slot)) == 0) continue;
            if (isEmptySlot(image, slot)) {
                if (makeAddress(page, slot) == lastEntry_) continue;
                return Result::Damaged;
            }
            markUnitsOf(IndexEntry(image, slot), named_);
        }
    }
    if (header.type() == PageType::Data) {
        const CKPartitionDescriptor& descriptor = pages_.descriptor();
        for (unsigned slot = 0; slot < kSlotsPerPage; slot += descriptor.slotsPerUnit()) {
            const unsigned bits = descriptor.unitMask() << slot;
            if ((header.slotBitmap() & bits) == 0) continue;
            if (!named_.test(makeAddress(page, slot).value())) return Result::Damaged;
        }
    }
    return Result::Ok;
}

// As the freeing finds the last entry that it has not freed yet.
Result V3ChainWork::walkChain() {
    std::optional<StoredPage> last;
    Reference lastEntry = kNil;
    for (Reference entry = firstEntry_; entry != kNil;) {
        auto stored = read(entry.page());
        if (!stored) return stored.error();
        rewritten_.set(stored->physical);
        const PageHeader header(stored->image);
        if (header.type() == PageType::Recycled) break;
        if (header.type() != PageType::Index) return Result::Damaged;
        if ((header.slotBitmap() & entryBit(entry)) == 0) break;

        const IndexEntry found(stored->image, entry.slot());
        if (found.previous() != lastEntry) return Result::Damaged;
        markUnitsOf(found, namedByChain_);
        lastEntry = std::exchange(entry, found.next());
        last = *stored;
    }
    lastEntry_ = lastEntry;
    if (!last) return Result::Ok;
    return walkUnits(IndexEntry(last->image, lastEntry.slot()));
}

Result V3ChainWork::walkUnits(const IndexEntry& last) {
    for (unsigned position = 0; position < IndexEntry::kUnits; ++position) {
        const Reference unit = last.getBlockAddress(position);
        if (unit == kNil) break;
        auto stored = read(unit.page());
        if (!stored) return stored.error();
        rewritten_.set(stored->physical);
        const PageType type = PageHeader(stored->image).type();
        if (type != PageType::Data && type != PageType::Recycled) return Result::Damaged;
    }
    return Result::Ok;
}

}  // namespace VTR

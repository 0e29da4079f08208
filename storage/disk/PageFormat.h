#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "AT45Geometry.h"
#include "ByteOrder.h"
#include "CKPCErrorManager.h"

// The 264-byte page that a DOS sector holds: an eight-byte header and a data area of eight slots.
namespace VTR {

// A sector is counted from the start of the disk, a page from the start of its partition.
using SectorNumber = std::uint16_t;
using PageNumber = std::uint16_t;

inline constexpr std::size_t kPageBytes = VHQ::kUnitBytes;
inline constexpr std::size_t kPageHeaderBytes = 8;
inline constexpr std::size_t kPageDataBytes = kPageBytes - kPageHeaderBytes;
inline constexpr unsigned kSlotsPerPage = 8;
inline constexpr std::size_t kSlotBytes = kPageDataBytes / kSlotsPerPage;

// A reference has 13 bits for its page.
inline constexpr unsigned kAddressablePages = 8192;

using PageImage = std::array<std::uint8_t, kPageBytes>;
using PageBytes = std::span<std::uint8_t, kPageBytes>;
using SlotBytes = std::span<std::uint8_t, kSlotBytes>;

enum class PageType : std::uint8_t {
    Boot = 0,
    Index = 1,
    Directory = 2,
    Free = 3,
    Data = 4,
    System = 5,
    Recycled = 6,
    Erased = 255,
};

// Names one slot of one page.
class Reference {
public:
    constexpr Reference() = default;
    constexpr explicit Reference(std::uint16_t value) : value_(value) {}

    constexpr std::uint16_t value() const { return value_; }
    constexpr PageNumber page() const { return value_ / kSlotsPerPage; }
    constexpr unsigned slot() const { return value_ % kSlotsPerPage; }

    constexpr bool operator==(const Reference&) const = default;

private:
    std::uint16_t value_ = 0;
};

// The root directory's entry. Nothing links to it, so it also ends every chain and list.
inline constexpr Reference kRootReference;
inline constexpr Reference kNil = kRootReference;

constexpr Reference makeAddress(unsigned page, unsigned slot = 0) {
    CKPCErrorManager::require(page < kAddressablePages && slot < kSlotsPerPage);
    return Reference(static_cast<std::uint16_t>(page * kSlotsPerPage + slot));
}

constexpr Reference loadReference(ConstBytes bytes, std::size_t at) {
    return Reference(loadBig16(bytes, at));
}

constexpr void storeReference(Bytes bytes, std::size_t at, Reference reference) {
    storeBig16(bytes, at, reference.value());
}

// The first eight bytes of every page. Its fields have other meanings on some page types.
class PageHeader {
public:
    static constexpr std::uint8_t kAllSlots = 0xFF;
    // Those in front of the checksum, which it does not cover.
    static constexpr std::size_t kUncheckedBytes = 6;

    explicit PageHeader(PageBytes page) : page_(page) {}

    PageType type() const;
    void setType(PageType type) { page_[kType] = static_cast<std::uint8_t>(type); }

    std::uint16_t checksum() const { return loadBig16(page_, kChecksum); }
    void setChecksum(std::uint16_t checksum) { storeBig16(page_, kChecksum, checksum); }

    // Pages that stand in a list.
    std::uint8_t slotBitmap() const { return page_[kBitmap]; }
    void setSlotBitmap(std::uint8_t bitmap) { page_[kBitmap] = bitmap; }
    bool isFull() const { return slotBitmap() == kAllSlots; }
    Reference next() const { return loadReference(page_, kNext); }
    void setNext(Reference next) { storeReference(page_, kNext, next); }
    Reference previous() const { return loadReference(page_, kPrevious); }
    void setPagePrevious(Reference previous) { storeReference(page_, kPrevious, previous); }

    // System pages and boot records. A boot record's kind is its format word.
    std::uint8_t state() const { return page_[kBitmap]; }
    void setState(std::uint8_t state) { page_[kBitmap] = state; }
    std::uint16_t sequence() const { return loadBig16(page_, kNext); }
    void setSequence(std::uint16_t sequence) { storeBig16(page_, kNext, sequence); }
    std::uint16_t kind() const { return loadBig16(page_, kPrevious); }
    void setKind(std::uint16_t kind) { storeBig16(page_, kPrevious, kind); }

    // Recycled pages: the page below this one on its stack.
    PageNumber stackLink() const;
    void setStackLink(PageNumber link);

private:
    static constexpr std::size_t kBitmap = 0;
    static constexpr std::size_t kType = 1;
    static constexpr std::size_t kNext = 2;
    static constexpr std::size_t kPrevious = 4;
    static constexpr std::size_t kChecksum = kUncheckedBytes;

    static constexpr unsigned kTypeBits = 3;
    static constexpr std::uint8_t kTypeMask = (1U << kTypeBits) - 1;

    PageBytes page_;
};

// The bytes behind the header, which are the ones that the checksum covers.
constexpr std::span<std::uint8_t, kPageDataBytes> dataArea(PageBytes page) {
    return page.subspan<kPageHeaderBytes>();
}

SlotBytes slotPointer(PageBytes page, unsigned slot);

// Zeroes a slot of an index or directory page.
void clearSlot(PageBytes page, PageType type, unsigned slot);

// Makes an empty page of a type. Free and recycled pages keep their data bytes.
void initPage(PageBytes page, PageType type, Reference links = kNil, bool setLinks = true);

void erasePageImage(PageBytes page);

// +1 when `a` is the newer of two wrapping sequence numbers, -1 when `b` is, 0 when they are equal.
int compareSequence(std::uint16_t a, std::uint16_t b);

// The index of the highest set bit, -1 for 0.
int bitLength(std::uint32_t value);

}  // namespace VTR

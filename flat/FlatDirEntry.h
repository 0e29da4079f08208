#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ByteOrder.h"
#include "FlatPageAddress.h"

// One slot of a directory page, in its stored form. The entry's content lies on consecutive pages
// from its first page on.
class FlatDirEntry {
public:
    static constexpr std::uint32_t kSizeMask = 0xFFFFFF;

    bool isFree() const;

    ConstBytes nameField() const { return ConstBytes(bytes_).first(kNameBytes); }

    FlatPageAddress firstPage() const { return FlatPageAddress(loadLittle16(bytes_, kFirstPage)); }
    void setFirstPage(FlatPageAddress first) { storeLittle16(bytes_, kFirstPage, first.stored()); }

    bool isCreated() const { return bytes_[kState] != kNotCreated; }
    void setCreated(bool created) { bytes_[kState] = created ? kCreated : kNotCreated; }

    // The field keeps the low 24 bits.
    std::uint32_t size() const;
    void setSize(std::uint32_t size);

    std::uint32_t pageCount() const;

    bool sharesRingWith(const FlatDirEntry& other) const {
        return firstPage().ring() == other.firstPage().ring();
    }

    // Whether the content lies where content can: inside the linear area, or inside one ring
    // other than the directory's, in front of `volumeEnd`.
    bool isSound(std::uint32_t volumeEnd) const;

    // Whether the entry lies in the ring or any page of its content does. A ring entry's content
    // stays in its ring, while a linear one's goes on in plain order.
    bool reachesInto(std::uint8_t ring) const;

    friend void flatClearEntry(FlatDirEntry& entry);
    friend void flatClearEntryTail(FlatDirEntry& entry);
    friend void flatInitEntry(FlatDirEntry& entry, std::string_view name, FlatPageAddress first,
                              std::uint32_t size);

private:
    static constexpr std::size_t kNameBytes = 26;
    static constexpr std::size_t kFirstPage = 26;
    static constexpr std::size_t kState = 28;
    static constexpr std::size_t kSizeLow = 29;
    static constexpr std::size_t kSizeHigh = 31;
    static constexpr std::size_t kBytes = 32;

    static constexpr std::uint8_t kCreated = 0x00;
    static constexpr std::uint8_t kNotCreated = 0xFF;

    std::array<std::uint8_t, kBytes> bytes_;
};

// Makes the slot free.
void flatClearEntry(FlatDirEntry& entry);

// Erases all but the name.
void flatClearEntryTail(FlatDirEntry& entry);

// The entry starts out not created.
void flatInitEntry(FlatDirEntry& entry, std::string_view name, FlatPageAddress first,
                   std::uint32_t size);

// The page after the content. An entry that fills its ring ends where it starts, like an empty one.
FlatPageAddress flatEntryEndAddress(const FlatDirEntry& entry);

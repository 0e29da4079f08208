#pragma once

#include <array>
#include <cstddef>

#include "Result.h"
#include "disk/CKPageBuffer.h"

namespace VTR {

// The page cache: the buffers that nobody is using, in the order they were given back. It owns
// none of them, and several disks may share it. Taking a buffer removes it from the list.
class CKPageBufferList {
public:
    static constexpr std::size_t kCapacity = 128;

    std::size_t count() const { return count_; }
    std::size_t countDirty(std::uint8_t diskId) const;

    // Gives a buffer back and frees the older copies of its sector. False for null and when full.
    [[nodiscard]] bool add(CKPageBuffer* buffer);

    // Each answers the first such buffer from the oldest end, and null when the list holds none.
    // The cursor starts at 0 and returns there at the end.
    CKPageBuffer* take(std::uint8_t diskId, SectorNumber sector);
    CKPageBuffer* takeNextDirty(std::uint8_t diskId, std::size_t& cursor);
    CKPageBuffer* takeNextDirtyOf(std::uint8_t diskId, SectorNumber first, SectorNumber last,
                                  std::size_t& cursor);
    CKPageBuffer* takeNextOfDisk(std::uint8_t diskId, std::size_t& cursor);

    // The buffer unused for longest, written back first when it is dirty. When that fails the
    // buffer stays dirty in the list. OutOfMemory when the list is empty.
    Expected<CKPageBuffer*> takeOldest();

    // Frees the cached sectors first..last of a disk, dirty or not.
    void forget(std::uint8_t diskId, SectorNumber first, SectorNumber last);

    bool remove(const CKPageBuffer* buffer);
    void removeAt(std::size_t index);

    // Writes the buffer to its disk now; it stays dirty when that fails. NotFound when the volume
    // manager does not list the disk.
    static Result writeBack(CKPageBuffer& buffer);

    // The same for a buffer that the list holds, which it holds again afterwards.
    Result writeBackHeld(CKPageBuffer& buffer);

private:
    std::span<CKPageBuffer* const> held() const { return std::span(slots_).first(count_); }

    template <typename Predicate>
    CKPageBuffer* takeNext(std::size_t& cursor, Predicate wanted);

    std::array<CKPageBuffer*, kCapacity> slots_{};
    std::size_t count_ = 0;
};

}  // namespace VTR

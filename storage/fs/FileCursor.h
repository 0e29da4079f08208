#pragma once

#include <functional>

#include "fs/DirectoryTree.h"
#include "objects/CKDiskFile.h"

namespace VTR {

// Moves through an open file along its chain of index entries, and reads it.
//
// It works on a copy of the handle's position and the node's size, which stay as they were until
// publish(). When another handle has changed the file, it finds the position again from the start.
class FileCursor {
public:
    // Told the bytes done after each step.
    using Progress = std::function<void(std::uint32_t)>;

    FileCursor(FlashVolume& volume, CKDiskFile& file);
    FileCursor(const FileCursor&) = delete;
    FileCursor& operator=(const FileCursor&) = delete;
    virtual ~FileCursor() = default;

    std::uint32_t size() const { return size_; }
    std::uint32_t bytesLeft() const { return size_ - at_.position; }

    Result rewind();

    // BeyondEnd past the size.
    Result seek(std::uint32_t target);

    // The buffer is at most bytesLeft() long.
    Result read(Bytes buffer, const Progress& progress = {});

    // Reads the pages of all units and index entries.
    Result verifyChain();

    void publish();

    // After a failed step only the position is of use; the next cursor finds its place anew.
    void forgetPlace() { at_.revision = CKFilePosition().revision; }

protected:
    enum class Direction { Forward, Backward };

    // Where a unit is listed: in which of the file's index entries, and at which place in it.
    struct UnitPlace {
        std::uint32_t indexEntryNumber;
        unsigned unitIndex;

        bool operator==(const UnitPlace&) const = default;
    };

    // For the byte at a position. The end of the file stands for its last byte.
    UnitPlace entryAndUnit(std::uint32_t position) const;

    // The bytes that one step may move: it ends with the unit, and with the file when inside it.
    std::uint32_t chunkLength(std::size_t remaining) const;

    Expected<PageLease> readUnitPage();
    Bytes bytesAtPosition(const PageLease& unitPage, std::uint32_t length) const;

    Expected<PageLease> readIndexPage(Reference entry);
    Expected<Reference> nextIndexEntry(Direction direction);
    Result loadUnitRef(unsigned indexInEntry);

    FlashVolume& volume_;
    CKDirectoryNode& node_;
    const std::uint32_t unitBytes_;
    std::uint32_t size_;
    CKFilePosition at_;

private:
    Expected<Reference> linkOf(Reference entry, Direction direction);
    Result stepIndexEntry(Direction direction);
    Expected<Reference> unitRefAt(unsigned indexInEntry);

    CKDiskFile& file_;
};

}  // namespace VTR

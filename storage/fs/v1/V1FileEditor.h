#pragma once

#include <optional>

#include "fs/FileEditor.h"
#include "fs/v1/V1Volume.h"

namespace VTR {

// V1 cannot undo a change, so each step stands by itself: it stores the size it has reached, and
// gives back what it has allocated but cannot use. No entry of the file is ever left naming a free
// slot: an append records a unit only once it holds it, and a truncation has the entries let go of
// a unit before the unit is given back. What a failure in between leaves behind is a slot that
// stays taken, never one that two files share.
class V1FileEditor : public FileEditor {
public:
    V1FileEditor(V1Volume& volume, CKDiskFile& file)
        : FileEditor(volume, file), pages_(volume.pages()) {}

    // Truncates to a size below the present one. The entry is read before anything changes, and
    // one that fails its checksum answers CheckFailed. A page on the way to the file's end answers
    // as a seek would, and any other page that cannot be read, the entry's too, OutOfMemory.
    Result shrink(std::uint32_t newSize);

private:
    // What one more unit takes: the unit, and the index entry that is to list it when it opens one.
    struct Slots {
        std::optional<Reference> unit;
        std::optional<Reference> entry;
    };

    // A page of the file's own answers the partition's code, one that an allocation or a link
    // meets the code of that step.
    Result appendUnit() override;
    Result dropLastUnit(std::uint32_t kept) override;
    Result storeSize(std::uint32_t size) override;

    // The file's pages that a change is to write, read before anything changes: a failure answers
    // the partition's code, and a last index entry on a page of another type InvalidArgument.
    Result checkEntryReads();
    Result checkLastIndexEntry();

    Expected<Slots> takeSlots();
    void giveBack(const Slots& slots);

    Result cutOff(std::uint32_t newSize);
    Result detachChain();
    Result checkDrop(bool emptiesEntry);
    Result letGoOfLastUnit(std::uint32_t kept, std::optional<Reference> entryBefore);

    V1Pages& pages_;
    // Set once the file's entry no longer leads to the chain that is being given back.
    bool detached_ = false;
};

}  // namespace VTR

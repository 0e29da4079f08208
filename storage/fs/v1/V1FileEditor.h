#pragma once

#include <optional>

#include "fs/FileEditor.h"
#include "fs/v1/V1Volume.h"

namespace VTR {

// V1 cannot undo a change, so each step stands by itself: it stores the size it has reached, and
// gives back what it has allocated but cannot use.
class V1FileEditor : public FileEditor {
public:
    V1FileEditor(V1Volume& volume, CKDiskFile& file)
        : FileEditor(volume, file), pages_(volume.pages()) {}

private:
    // What one more unit takes: the unit, and the index entry that is to list it when it opens one.
    struct Slots {
        std::optional<Reference> unit;
        std::optional<Reference> entry;
    };

    // An append that fails answers the code of the page on which it failed.
    Result appendUnit() override;
    Result dropLastUnit(bool emptying) override;
    Result storeSize(std::uint32_t size) override;

    Expected<Slots> takeSlots();
    void giveBack(const Slots& slots);

    V1Pages& pages_;
};

}  // namespace VTR

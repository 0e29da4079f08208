#pragma once

#include "fs/FileEditor.h"

namespace VTR {

// V1 cannot undo a change, so each step stands by itself: it stores the size it has reached, and
// gives back what it has allocated but cannot use.
class V1FileEditor : public FileEditor {
public:
    using FileEditor::FileEditor;

private:
    Result appendUnit() override;
    Result dropLastUnit(bool emptying) override;
    Result storeSize(std::uint32_t size) override;

    Result appendUnitInNewEntry();
};

}  // namespace VTR

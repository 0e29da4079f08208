#pragma once

#include "ChdMSDDataFlash.h"
#include "disk/IKDOSDiskFlashAT45XXX.h"

namespace VHQ {

// The version-1 disk on a meter's raw USB disk.
class ChdDOSDiskVirtualDataFlash : public VTR::IKDOSDiskFlashAT45XXX {
public:
    // The path's first character names the drive.
    ChdDOSDiskVirtualDataFlash(std::uint8_t id, const char* path);

    VTR::IKDataStorage* storage() override { return &rawDisk_; }
    ChdMSDDataFlash& rawDisk() { return rawDisk_; }

    // Kept for the owner. The disk acts on neither.
    std::uint32_t selector() const { return selector_; }
    void setSelector(std::uint32_t selector) { selector_ = selector; }
    std::uint8_t flag() const { return flag_; }

private:
    ChdMSDDataFlash rawDisk_;
    std::uint8_t flag_ = 0;
    std::uint32_t selector_ = 0;
};

}  // namespace VHQ

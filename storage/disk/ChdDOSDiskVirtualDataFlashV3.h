#pragma once

#include <optional>

#include "ChdMSDDataFlash.h"
#include "ChdVirtualDataFlash.h"
#include "disk/IKDOSDiskFlashAT45XXXV3.h"

namespace VHQ {

// The version-3 disk on an image file or on a meter's raw USB disk, as its selector says.
class ChdDOSDiskVirtualDataFlashV3 : public VTR::IKDOSDiskFlashAT45XXXV3 {
public:
    static constexpr std::uint32_t kImageFile = 0;
    static constexpr std::uint32_t kRawDisk = 1;

    // Only a path of one character, a drive letter, has a raw disk.
    ChdDOSDiskVirtualDataFlashV3(std::uint8_t id, const char* path);
    bool hasRawDisk() const { return rawDisk_.has_value(); }

    // Null when the selector names no device that the disk has.
    VTR::IKDataStorage* storage() override { return storageBySelector(); }
    VTR::IKDataStorage* storageBySelector();

    std::uint32_t selector() const { return selector_; }
    void setSelector(std::uint32_t selector) { selector_ = selector; }
    std::uint8_t flag() const { return flag_; }

private:
    ChdVirtualDataFlash imageFile_;
    std::optional<ChdMSDDataFlash> rawDisk_;
    std::uint32_t selector_ = kImageFile;
    std::uint8_t flag_ = 0;
};

}  // namespace VHQ

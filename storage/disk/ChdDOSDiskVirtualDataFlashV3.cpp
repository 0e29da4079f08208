#include "disk/ChdDOSDiskVirtualDataFlashV3.h"

#include <cstring>

namespace VHQ {

ChdDOSDiskVirtualDataFlashV3::ChdDOSDiskVirtualDataFlashV3(std::uint8_t id, const char* path)
    : IKDOSDiskFlashAT45XXXV3(id), imageFile_(path) {
    if (std::strlen(path) == 1) rawDisk_.emplace(path);
}

VTR::IKDataStorage* ChdDOSDiskVirtualDataFlashV3::storageBySelector() {
    if (selector_ == kImageFile) return &imageFile_;
    return selector_ == kRawDisk && rawDisk_ ? &*rawDisk_ : nullptr;
}

}  // namespace VHQ

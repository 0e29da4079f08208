#include "disk/ChdDOSDiskVirtualDataFlash.h"

namespace VHQ {

ChdDOSDiskVirtualDataFlash::ChdDOSDiskVirtualDataFlash(std::uint8_t id, const char* path)
    : IKDOSDiskFlashAT45XXX(id), rawDisk_(path) {}

}  // namespace VHQ

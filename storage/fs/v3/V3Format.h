#pragma once

#include "fs/v3/V3Pages.h"

namespace VTR {

// Writes an empty V3 file system over the whole partition, and describes it in the descriptor.
Result formatV3(V3Pages& pages);

}  // namespace VTR

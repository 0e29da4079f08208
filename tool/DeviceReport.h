#pragma once

#include "ChdMSDDataFlash.h"

namespace tool {

void printGeometry(const VHQ::ChdMSDDataFlash& device);

// Opens the drive that the first character names, prints its geometry and reads one page. Says
// nothing of its own about a drive that does not open.
void testDevice(const char* path);

}  // namespace tool

#pragma once

// Copies between a meter's whole memory and a file, with a progress bar.
//
// The file holds one block for each unit of the memory: of 264 bytes, the unit alone, or of 512,
// the whole disk sector that carries it. In page mode all the blocks of a page move at once. Both
// routines stop at the first failure and answer false, without a message of their own.

#include <string>

namespace tool {

bool isBlockSize(int block);

// Refuses a file that is too short for the memory before it writes anything.
[[nodiscard]] bool downloadImageFile(const char* drive, const std::string& path, bool verbose,
                                     int block, bool pageMode);

[[nodiscard]] bool uploadImageFile(const char* drive, const std::string& path, bool verbose,
                                   int block, bool pageMode);

}  // namespace tool

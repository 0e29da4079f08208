#pragma once

#include <cstdint>

#include "disk/PageFormat.h"

namespace VTR {

// Where a handle stands.
//
// In a file, indexEntry and unit hold the byte at the position, or the last byte when the position
// is the end; in an empty file indexEntry is the file's own entry. In a listing, indexEntry is the
// entry returned last and the position is 32 for each entry returned.
struct CKFilePosition {
    void clear() { *this = {}; }
    void reset(Reference entry) { *this = {.indexEntry = entry, .unit = kNil}; }

    Reference indexEntry;
    Reference unit;
    std::uint32_t position = 0;
    // The revision of the node for which the two references were found.
    std::uint32_t revision = 0;
};

}  // namespace VTR

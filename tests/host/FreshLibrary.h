#pragma once

#include "ExportState.h"
#include "FlatVolume.h"

namespace support {

// While it lives the library starts out as if just loaded, and it leaves nothing behind.
class FreshLibrary {
public:
    FreshLibrary() { reload(); }
    FreshLibrary(const FreshLibrary&) = delete;
    FreshLibrary& operator=(const FreshLibrary&) = delete;
    ~FreshLibrary() { reload(); }

    static void reload() {
        VKX::exportState = {};
        flatInitGlobals();
    }
};

}  // namespace support

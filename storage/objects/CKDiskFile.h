#pragma once

#include "objects/CKDiskObject.h"
#include "volume/IKFileSystem.h"

namespace VTR {

// The handle through which a driver reads and writes a file or lists a directory. It closes by
// itself, and is closed when its partition is unmounted by force.
class CKDiskFile : public CKDiskObject {
public:
    CKDiskFile() = default;
    ~CKDiskFile() override;

    // Opens the entry that the path names, at position 0. Busy when the handle is open already.
    Result open(OpenMode mode);

    // These two answer NotOpen on a closed handle.
    Result seek(std::int32_t offset, SeekOrigin origin);
    Result close();
};

}  // namespace VTR

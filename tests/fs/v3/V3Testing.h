#pragma once

#include "fs/SampleFileSystem.h"
#include "fs/v3/CKFileSystemDataFlashV3.h"
#include "fs/v3/CKFileSystemDataFlashV3DataStorage.h"

namespace fs_testing {

// A partition of so many 264-byte pages, on a device whose pages hold one, two or four of them.
inline FileSystemSetup v3Setup(unsigned pages, unsigned perDevicePage = 1,
                               std::uint32_t unitBytes = 32) {
    const AT45Geometry geometries[] = {kAT45DB081, kAT45DB321, kAT45DB642};
    return {kFileSystemV3, geometries[bitLength(perDevicePage)],
            static_cast<std::uint16_t>(pages / perDevicePage), unitBytes};
}

inline CKFileSystemDataFlashV3& v3Driver(MemoryFileSystem& fs) {
    return static_cast<CKFileSystemDataFlashV3&>(fs.driver());
}

inline V3Counters& countersOf(MemoryFileSystem& fs) {
    return dataStorageOf<CKFileSystemDataFlashV3DataStorage>(fs.partition()).counters;
}

}  // namespace fs_testing

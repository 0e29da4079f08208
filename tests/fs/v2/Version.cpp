/*
 * Makes versionUnderTest() answer version 2 of the file system.
 */
#include "fs/Version.h"

#include "disk/CKPartitionDescriptor.h"

std::uint16_t versionUnderTest() {
    return VTR::kFileSystemV2;
}

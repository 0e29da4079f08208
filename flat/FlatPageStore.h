#pragma once

#include <cstdint>

#include "FlatPage.h"
#include "FlatPageAddress.h"
#include "IKDataStorage.h"
#include "Result.h"

// The pages of each type on the one device that the FLAT file system works on.

// Not owned. Nothing of the file system may run while it is null.
inline VTR::IKDataStorage* flatDevice = nullptr;

// The sequence of the page stored last.
inline std::uint32_t flatWriteSequence = 0;

VTR::IKDataStorage& flatOpenDevice();

// One attempt. A sound page of another type is Damaged.
Result flatReadHeaderPage(FlatPageAddress address, FlatPageBytes page);
Result flatReadDirectoryPage(FlatPageAddress address, FlatPageBytes page);

// With retries. A data page arrives in memory form.
Result flatLoadDirectoryPage(FlatPageAddress address, FlatPageBytes page);
Result flatLoadDataPage(FlatPageAddress address, FlatPageBytes page);

// Give the page the next sequence and write it verified. The buffer is left as it was stored.
Result flatStorePage(FlatPageAddress address, FlatPageBytes page);
Result flatStoreDirectoryPage(FlatPageAddress address, FlatPageBytes page);
Result flatStoreDataPage(FlatPageAddress address, FlatPageBytes page);

#pragma once

#include "fs/v3/CKFileSystemDataFlashV3DataStorage.h"

namespace VTR {

// One of V3's two superblocks: the file system's header, then nothing, then its counters.
class SuperblockPage : public SystemPage {
public:
    // The entries that a sound superblock leaves empty.
    static constexpr unsigned kFirstSpareEntry = 64;
    static constexpr unsigned kSpareEntriesEnd = 122;

    using SystemPage::SystemPage;

    void storeHeader(const CKPartitionDescriptor& descriptor, const V3Counters& counters);
    void loadHeader(CKPartitionDescriptor& descriptor) const;

    V3Counters counters() const;
    std::uint16_t usedEighths() const;
};

}  // namespace VTR

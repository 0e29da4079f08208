#pragma once

#include <functional>
#include <string_view>

#include "fs/Entries.h"
#include "fs/FlashVolume.h"

namespace VTR {

// The directory entries of a volume, as they stand on its pages. It leaves the open nodes alone,
// except in reloadNodes.
class DirectoryTree {
public:
    // A copy of an entry.
    struct Entry {
        Reference self;
        Reference parent;
        Reference nextSibling;
        Reference firstChild;
        CKObjectInfo info;
    };

    // For the first entry of a directory, `previous` is the directory.
    struct Neighbours {
        Reference previous;
        Reference next;
    };

    explicit DirectoryTree(FlashVolume& volume) : volume_(volume), pages_(volume.pages()) {}

    // More entries than this in one directory mean that its chain runs in a circle.
    std::uint32_t entryLimit() const { return pages_.logicalPageCount() * kSlotsPerPage; }

    // Damaged unless the reference names an entry in use.
    Expected<Entry> readEntry(Reference entry);

    Expected<Entry> findEntry(std::string_view name, Reference directory);

    // AlreadyExists, or the entry behind which a new one goes: the directory itself when empty.
    Expected<Reference> checkNameFree(std::string_view name, Reference directory);

    Expected<Neighbours> findPreviousSibling(Reference entry);

    Expected<Reference> addEntry(const CKObjectInfo& info, Reference directory,
                                 Reference insertionPoint);

    Result touchEntry(Reference entry);
    Result storeEntryName(Reference entry, std::string_view name);
    Result storeAccess(Reference entry, CKAccess rights);
    Result setEntrySize(Reference entry, std::uint32_t size);
    Result storeFirstChild(Reference entry, Reference first);

    // A file of no bytes and no index entry, in one write.
    Result emptyFile(Reference file);

    // Changes a directory's size, and stamps it without counting a change of its own.
    Result resizeDirectory(Reference directory, std::int32_t change);

    // Makes a node and all below it agree with their entries again.
    Result reloadNodes(CKDirectoryNode& top);

private:
    // The first entry that is wanted, if any, and the one before it (or else the last).
    struct Search {
        std::optional<Entry> found;
        Reference before;
    };

    Expected<Search> search(Reference directory, const std::function<bool(const Entry&)>& wanted);
    Expected<Search> searchName(std::string_view name, Reference directory);
    Result linkEntry(Reference entry, Reference directory, Reference insertionPoint);
    // Damaged for an entry that is not a directory.
    Expected<CKObjectInfo> readDirectoryInfo(Reference directory);

    Result changeEntry(Reference entry, const std::function<void(DirectoryEntry)>& change);
    Result changeInfo(Reference entry, const std::function<void(CKObjectInfo&)>& change);

    FlashVolume& volume_;
    PartitionPages& pages_;
};

// Changing an entry's name, rights or stamp tells only damage from a failure of the medium.
constexpr Result asMediumError(Result code) {
    return code == Result::Ok || code == Result::Damaged ? code : Result::MediumError;
}

}  // namespace VTR

#include "FlatEntries.h"

#include <algorithm>

#include "FlatPageStore.h"
#include "FlatVolume.h"

namespace {

bool isSound(const FlatDirEntry& entry) {
    return entry.isSound(flatVolumeEnd());
}

Expected<FlatDirEntry*> findSoundEntry(FlatDirectoryPage& directory, std::string_view name) {
    FlatDirEntry* const entry = flatFindEntry(directory, name);
    if (entry == nullptr) return Result::NotFound;
    if (!isSound(*entry)) return Result::Damaged;
    return entry;
}

// Commits what `change` makes of the named entry, unless it refuses.
template <typename Change>
Result changeEntry(std::string_view name, Change change) {
    FlatDirectoryPage directory;
    RETURN_IF_FAILED(flatLoadCurrentDirectory(directory));
    const auto entry = findSoundEntry(directory, name);
    if (!entry) return entry.error();
    RETURN_IF_FAILED(flatCheckDirectoryRing());
    RETURN_IF_FAILED(change(**entry, directory));
    return flatCommitDirectory(directory);
}

}  // namespace

Expected<FlatDirEntry> flatLookUp(std::string_view name) {
    FlatDirectoryPage directory;
    RETURN_IF_FAILED(flatLoadFixedDirectory(directory));
    if (flatFindEntry(directory, name) == nullptr) {
        RETURN_IF_FAILED(flatLoadCurrentDirectory(directory));
    }
    const auto entry = findSoundEntry(directory, name);
    if (!entry) return entry.error();
    return **entry;
}

Expected<std::uint32_t> flatFileSize(std::string_view name) {
    const auto entry = flatLookUp(name);
    if (!entry) return entry.error();
    return entry->size();
}

Expected<FlatPageAddress> flatFirstPage(std::string_view name) {
    const auto entry = flatLookUp(name);
    if (!entry) return entry.error();
    return entry->firstPage();
}

Result flatExists(std::string_view name) {
    const auto entry = flatLookUp(name);
    if (!entry) return entry.error();
    return entry->isCreated() ? Result::Ok : Result::NotFound;
}

Result flatCreate(std::string_view name) {
    return changeEntry(name, [](FlatDirEntry& entry, const FlatDirectoryPage& /*directory*/) {
        if (entry.isCreated()) return Result::AlreadyExists;
        entry.setCreated(true);
        entry.setSize(0);
        return Result::Ok;
    });
}

Result flatRemove(std::string_view name) {
    return changeEntry(name, [](FlatDirEntry& entry, const FlatDirectoryPage& directory) {
        if (!flatLiesInSoundRing(directory, entry)) return Result::Damaged;
        if (!entry.isCreated()) return Result::NotFound;
        entry.setFirstPage(flatRingFreeAddress(directory, entry));
        entry.setCreated(false);
        entry.setSize(0);
        return Result::Ok;
    });
}

Result flatTruncate(std::string_view name, std::uint32_t length) {
    return changeEntry(name, [length](FlatDirEntry& entry, const FlatDirectoryPage& /*directory*/) {
        if (!entry.isCreated()) return Result::NotFound;
        entry.setSize(std::min(entry.size(), length & FlatDirEntry::kSizeMask));
        return Result::Ok;
    });
}

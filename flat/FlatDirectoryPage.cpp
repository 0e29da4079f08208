#include "FlatDirectoryPage.h"

#include <algorithm>
#include <type_traits>

#include "FlatNameField.h"

static_assert(sizeof(FlatDirectoryPage) == kFlatPageBytes);
static_assert(std::is_trivially_copyable_v<FlatDirectoryPage>);

FlatDirectoryPage::FlatDirectoryPage() {
    flatInitDirectoryPage(*this);
}

FlatPageBytes FlatDirectoryPage::bytes() {
    return FlatPageBytes(reinterpret_cast<std::uint8_t*>(this), kFlatPageBytes);
}

std::size_t FlatDirectoryPage::entryCount() const {
    return std::ranges::find_if(slots_, &FlatDirEntry::isFree) - slots_.begin();
}

void flatInitDirectoryPage(FlatDirectoryPage& directory) {
    flatClearDirectoryPage(directory.bytes());
}

FlatDirEntry* flatFindEntry(FlatDirectoryPage& directory, std::string_view name) {
    for (FlatDirEntry& entry : directory.entries()) {
        if (flatNameMatches(entry.nameField(), name)) return &entry;
    }
    return nullptr;
}

void flatAddEntry(FlatDirectoryPage& directory, const FlatDirEntry& entry) {
    for (const FlatDirEntry& listed : directory.entries()) {
        CKPCErrorManager::require(!std::ranges::equal(listed.nameField(), entry.nameField()));
    }
    const std::size_t slot = directory.entryCount();
    CKPCErrorManager::require(slot < FlatDirectoryPage::kSlots);
    directory.slots_[slot] = entry;
}

FlatPageAddress flatRingFreeAddress(const FlatDirectoryPage& directory, const FlatDirEntry& given) {
    CKPCErrorManager::require(!given.firstPage().isLinear());
    FlatPageAddress free;
    for (const FlatDirEntry& entry : directory.entries()) {
        if (entry.sharesRingWith(given)) free = flatEntryEndAddress(entry);
    }
    return free;
}

#include "fs/DirectoryTree.h"

namespace VTR {

Expected<DirectoryTree::Entry> DirectoryTree::readEntry(Reference entry) {
    const auto page = pages_.readTypedPage(entry.page(), PageType::Directory);
    if (!page) return page.error();
    const DirectoryEntry stored(page->image(), entry.slot());
    if (!stored.isInUse()) return Result::Damaged;
    return Entry{entry, stored.parent(), stored.nextSibling(), stored.firstChild(), stored.info()};
}

Expected<DirectoryTree::Search> DirectoryTree::search(
    Reference directory, const std::function<bool(const Entry&)>& wanted) {
    const auto top = readEntry(directory);
    if (!top) return top.error();
    if (top->info.kind() != EntryKind::Directory) return Result::NotADirectory;

    Reference before = directory;
    Reference next = top->firstChild;
    for (std::uint32_t seen = 0; next != kNil; ++seen) {
        if (next == directory || next == before || seen == entryLimit()) return Result::Damaged;
        const auto entry = readEntry(next);
        if (!entry) return entry.error();
        if (wanted(*entry)) return Search{*entry, before};
        before = next;
        next = entry->nextSibling;
    }
    return Search{std::nullopt, before};
}

Expected<DirectoryTree::Search> DirectoryTree::searchName(std::string_view name,
                                                          Reference directory) {
    CKPCErrorManager::require(!name.empty());
    return search(directory, [name](const Entry& entry) { return entry.info.isNamed(name); });
}

Expected<DirectoryTree::Entry> DirectoryTree::findEntry(std::string_view name,
                                                        Reference directory) {
    const auto result = searchName(name, directory);
    if (!result) return result.error();
    if (!result->found) return Result::NotFound;
    return *result->found;
}

Expected<Reference> DirectoryTree::checkNameFree(std::string_view name, Reference directory) {
    const auto result = searchName(name, directory);
    if (!result) return result.error();
    if (result->found) return Result::AlreadyExists;
    return result->before;
}

Expected<DirectoryTree::Neighbours> DirectoryTree::findPreviousSibling(Reference entry) {
    const auto own = readEntry(entry);
    if (!own) return own.error();
    const auto result =
        search(own->parent, [entry](const Entry& other) { return other.self == entry; });
    if (!result) return result.error();
    if (!result->found) return Result::Damaged;
    return Neighbours{result->before, own->nextSibling};
}

Expected<Reference> DirectoryTree::addEntry(const CKObjectInfo& info, Reference directory,
                                            Reference insertionPoint) {
    const auto added = volume_.slots().allocateSlot(PageType::Directory);
    if (!added) return added;
    RETURN_IF_FAILED(changeEntry(*added, [&](DirectoryEntry entry) {
        entry.setChangeSequence(volume_.nextChangeSequence());
        entry.setParent(directory);
        entry.setInfo(info);
    }));
    RETURN_IF_FAILED(linkEntry(*added, directory, insertionPoint));
    return added;
}

// The directory's entry is read before the link is stored: one that cannot take the new count
// then leaves the new entry unlinked, and V1, which writes in place, finds it in the cache for the
// count.
Result DirectoryTree::linkEntry(Reference entry, Reference directory, Reference insertionPoint) {
    RETURN_IF_FAILED(readDirectoryInfo(directory).error());
    RETURN_IF_FAILED(changeEntry(insertionPoint, [&](DirectoryEntry before) {
        if (insertionPoint == directory) {
            before.setFirstChild(entry);
        } else {
            before.setEntryNextSibling(entry);
        }
    }));
    return resizeDirectory(directory, kSlotBytes);
}

Expected<CKObjectInfo> DirectoryTree::readDirectoryInfo(Reference directory) {
    const auto stored = readEntry(directory);
    if (!stored) return stored.error();
    if (stored->info.kind() != EntryKind::Directory) return Result::Damaged;
    return stored->info;
}

Result DirectoryTree::resizeDirectory(Reference directory, std::int32_t change) {
    auto info = readDirectoryInfo(directory);
    if (!info) return info.error();
    info->setSize(info->size() + change);
    return changeEntry(directory, [&](DirectoryEntry entry) {
        entry.setChangeSequence(pages_.descriptor().sequence);
        entry.setInfo(*info);
    });
}

Result DirectoryTree::touchEntry(Reference entry) {
    RETURN_IF_FAILED(asMediumError(readEntry(entry).error()));
    return changeEntry(entry, [this](DirectoryEntry stored) {
        stored.setChangeSequence(volume_.nextChangeSequence());
    });
}

Result DirectoryTree::storeEntryName(Reference entry, std::string_view name) {
    return asMediumError(
        changeInfo(entry, [name](CKObjectInfo& info) { info.setEntryName(name); }));
}

Result DirectoryTree::storeAccess(Reference entry, CKAccess rights) {
    return asMediumError(
        changeInfo(entry, [rights](CKObjectInfo& info) { info.setAccess(rights); }));
}

Result DirectoryTree::setEntrySize(Reference entry, std::uint32_t size) {
    return changeInfo(entry, [size](CKObjectInfo& info) { info.setSize(size); });
}

Result DirectoryTree::storeFirstChild(Reference entry, Reference first) {
    return changeEntry(entry, [first](DirectoryEntry stored) { stored.setFirstChild(first); });
}

Result DirectoryTree::emptyFile(Reference file) {
    return changeEntry(file, [](DirectoryEntry stored) {
        CKObjectInfo info = stored.info();
        info.setSize(0);
        stored.setInfo(info);
        stored.setFirstChild(kNil);
    });
}

Result DirectoryTree::changeEntry(Reference entry,
                                  const std::function<void(DirectoryEntry)>& change) {
    auto page = pages_.readTypedPage(entry.page(), PageType::Directory);
    if (!page) return page.error();
    change(DirectoryEntry(page->image(), entry.slot()));
    return pages_.writeLogicalPage(std::move(*page));
}

Result DirectoryTree::changeInfo(Reference entry,
                                 const std::function<void(CKObjectInfo&)>& change) {
    return changeEntry(entry, [&change](DirectoryEntry stored) {
        CKObjectInfo info = stored.info();
        change(info);
        stored.setInfo(info);
    });
}

Result DirectoryTree::reloadNodes(CKDirectoryNode& top) {
    const auto entry = readEntry(top.entryRef());
    if (!entry) return entry.error();
    top.info().copy(entry->info);
    top.outdateCursors();
    for (const auto& child : top.children()) RETURN_IF_FAILED(reloadNodes(*child));
    return Result::Ok;
}

}  // namespace VTR

// FlashFileSystem: from a path to an open node, and back.

#include <algorithm>
#include <string>

#include "fs/FlashFileSystem.h"

namespace VTR {
namespace {

Expected<CKDirectoryNode*> childNode(FlashVolume& volume, CKDirectoryNode& parent,
                                     std::string_view name) {
    if (CKDirectoryNode* cached = CKPartition::findChildNode(parent, name)) return cached;
    const auto entry = DirectoryTree(volume).findEntry(name, parent.entryRef());
    if (!entry) return entry.error();
    return &CKPartition::linkNode(parent, CKDirectoryNode::initFromEntry(entry->self, entry->info));
}

std::string_view firstComponent(std::string_view components) {
    return components.substr(0, components.find_first_of(kPathSeparators));
}

Result giveUp(CKDirectoryNode& reached, Result reason) {
    releaseUnusedNodes(reached);
    return reason;
}

// A node that is open keeps its mode, so a reader lets a writer in but a writer nobody.
Result openWithAncestors(CKPartition& partition, CKDirectoryNode& node, OpenMode mode) {
    if (mode == OpenMode::Write && !node.info().access().canWrite()) return Result::AccessDenied;
    const NodeMode wanted = mode == OpenMode::Write ? NodeMode::Exclusive : NodeMode::Shared;
    RETURN_IF_FAILED(node.open(node.openMode() != NodeMode::None ? node.openMode() : wanted,
                               mode == OpenMode::Probe));
    if (failed(partition.openNodeChain(*node.parent(), NodeMode::Shared, true))) {
        node.close();
        return Result::OutOfRange;
    }
    return Result::Ok;
}

}  // namespace

Expected<std::shared_ptr<CKDirectoryNode>> FlashFileSystem::openRoot(CKPartition& partition) {
    const Volume volume = volumeOf(partition);
    const auto entry = DirectoryTree(*volume).readEntry(kRootReference);
    if (!entry) {
        return record(failed(partition.lastError()) ? partition.lastError() : entry.error());
    }
    if (entry->info.kind() != EntryKind::Directory ||
        partition.descriptor()->rootRef != kRootReference) {
        return record(Result::Damaged);
    }
    auto root = CKDirectoryNode::initFromEntry(kRootReference, entry->info);
    RETURN_IF_FAILED(record(root->open(NodeMode::Shared, false)));
    return root;
}

Expected<CKDirectoryNode*> FlashFileSystem::open(CKPartition& partition, std::string_view path,
                                                 OpenMode mode) {
    const auto volume = enter(partition, mode);
    if (!volume) return record(volume.error());
    auto opened = openPath(**volume, path, mode);
    RETURN_IF_FAILED(record(opened.error()));
    return opened->keepOpen();
}

Expected<OpenNode> FlashFileSystem::openPath(FlashVolume& volume, std::string_view path,
                                             OpenMode mode, ReadRight needed) {
    CKPartition& partition = volume.pages().partition();
    CKPCErrorManager::require(partition.root() != nullptr);

    const auto driveEnd = nextSeparatorEnd(path);
    if (!driveEnd || path[*driveEnd - 1] != ':') return Result::InvalidArgument;
    if (*driveEnd == path.size()) {
        RETURN_IF_FAILED(
            partition.openNodeChain(*partition.root(), NodeMode::Shared, mode == OpenMode::Probe));
        return OpenNode::opened(partition, *partition.root());
    }

    const auto node = walk(volume, path.substr(*driveEnd), needed);
    if (!node) return node.error();
    if (const Result opened = openWithAncestors(partition, **node, mode); failed(opened)) {
        return giveUp(**node, opened);
    }
    return OpenNode::opened(partition, **node);
}

// An empty component ends the walk. It never answers the root.
Expected<CKDirectoryNode*> FlashFileSystem::walk(FlashVolume& volume, std::string_view components,
                                                 ReadRight needed) {
    CKDirectoryNode* node = volume.pages().partition().root();
    for (std::string_view name = firstComponent(components); !name.empty();
         name = firstComponent(components)) {
        if (!isWellFormed(components)) return giveUp(*node, Result::InvalidArgument);

        const auto child = childNode(volume, *node, name);
        if (!child) return giveUp(*node, child.error());
        node = *child;
        components.remove_prefix(std::min(name.size() + 1, components.size()));
        const bool isEntry = firstComponent(components).empty();
        const bool mustRead = !isEntry || needed == ReadRight::OnEveryComponent;
        if (mustRead && !node->info().access().canRead()) {
            return giveUp(*node, Result::AccessDenied);
        }
    }
    if (node->parent() == nullptr) return Result::InvalidArgument;
    return node;
}

bool FlashFileSystem::isWellFormed(std::string_view remainder) const {
    return remainder.find(':') == std::string_view::npos;
}

Expected<OpenNode> FlashFileSystem::nodeOf(FlashVolume& volume, CKDiskObject& object,
                                           ReadRight needed) {
    if (CKDirectoryNode* held = object.node()) return OpenNode::heldByCaller(*held);
    const char* path = object.fullPath();
    if (path == nullptr) return object.lastError();
    return openPath(volume, path, OpenMode::Probe, needed);
}

Result FlashFileSystem::close(CKPartition& partition, CKDirectoryNode* node) {
    if (node != nullptr) partition.closeNodeChain(*node);
    return releaseNodes(partition, node);
}

Result FlashFileSystem::releaseNodes(CKPartition& /*partition*/, CKDirectoryNode* node) {
    const bool released = node != nullptr && releaseUnusedNodes(*node);
    return record(released ? Result::Ok : Result::InvalidArgument);
}

bool FlashFileSystem::exists(CKPartition& partition, std::string_view path) {
    const auto node = open(partition, path, OpenMode::Probe);
    return node && !failed(close(partition, *node));
}

Reference FlashFileSystem::getNodeAddress(CKPartition& /*partition*/, const CKDirectoryNode& node) {
    return node.entryRef();
}

}  // namespace VTR

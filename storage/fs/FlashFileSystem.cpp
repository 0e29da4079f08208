// FlashFileSystem: format, creation, rights and listing.

#include "fs/FlashFileSystem.h"

namespace VTR {
namespace {

Expected<CKDirectoryNode*> addChild(FlashVolume& volume, CKDirectoryNode& parent,
                                    const CKObjectInfo& info) {
    DirectoryTree tree(volume);
    const auto insertionPoint = tree.checkNameFree(info.name(), parent.entryRef());
    if (!insertionPoint) return insertionPoint.error();

    // The counts that the new node will hold on its ancestors. Nothing may fail after the commit.
    CKPartition& partition = volume.pages().partition();
    RETURN_IF_FAILED(partition.openNodeChain(parent, NodeMode::Shared, false));
    OpenNode ancestors = OpenNode::opened(partition, parent);

    Reference entry;
    RETURN_IF_FAILED(volume.transact([&] {
        const auto added = tree.addEntry(info, parent.entryRef(), *insertionPoint);
        entry = added.valueOr(kNil);
        return added.error();
    }));

    parent.info().setSize(parent.info().size() + kSlotBytes);
    CKDirectoryNode& node =
        CKPartition::linkNode(*ancestors.keepOpen(), CKDirectoryNode::initFromEntry(entry, info));
    const NodeMode mode = info.kind() == EntryKind::File ? NodeMode::Exclusive : NodeMode::Shared;
    CKPCErrorManager::require(!failed(node.open(mode, false)));
    return &node;
}

}  // namespace

Result FlashFileSystem::format(CKPartition& partition) {
    if (partition.isMounted()) return record(Result::Busy);

    const Result laidOut = layOut(partition);
    if (laidOut == Result::OutOfRange) partition.setLastError(laidOut);
    // A format that fails leaves the partition with the driver it had, so that it can be tried
    // again.
    if (!failed(laidOut)) partition.setFileSystem(this);
    return record(laidOut);
}

Expected<FlashFileSystem::Volume> FlashFileSystem::enter(CKPartition& partition, OpenMode mode) {
    RETURN_IF_FAILED(partition.checkAccess(mode));
    Volume volume = volumeOf(partition);
    RETURN_IF_FAILED(volume->settle());
    return volume;
}

bool FlashFileSystem::isValidName(std::string_view name) {
    return !name.empty() && name.size() <= CKObjectInfo::kMaxNameLength &&
           !nextSeparatorEnd(name) && name.find('\0') == std::string_view::npos && !isDotName(name);
}

bool FlashFileSystem::holdsFile(const CKDiskFile& file) {
    return file.node() != nullptr && file.node()->info().kind() == EntryKind::File;
}

Expected<CKDirectoryNode*> FlashFileSystem::createDirectory(CKPartition& partition,
                                                            std::string_view path) {
    return record(createNode(partition, path, EntryKind::Directory));
}

Expected<CKDirectoryNode*> FlashFileSystem::createFile(CKPartition& partition,
                                                       std::string_view path) {
    return record(createNode(partition, path, EntryKind::File));
}

Expected<CKDirectoryNode*> FlashFileSystem::createNode(CKPartition& partition,
                                                       std::string_view path, EntryKind kind) {
    // A last component of "." or ".." stands for a directory that is there, never for a new one.
    if (endsInDotName(path)) return Result::InvalidArgument;
    const auto entered = enter(partition, OpenMode::Write);
    if (!entered) return entered.error();
    FlashVolume& volume = **entered;
    if (openPath(volume, path, OpenMode::Probe)) return Result::AlreadyExists;
    RETURN_IF_FAILED(volume.checkRoomToWrite(0));

    const std::size_t nameStart = lastSeparatorEnd(path).value_or(0);
    const auto parent = openPath(volume, path.substr(0, nameStart), OpenMode::Probe);
    if (!parent) return parent.error();
    const std::string_view name = path.substr(nameStart);
    if (!isValidName(name)) return Result::InvalidArgument;
    return addChild(volume, parent->node(),
                    initObjectInfo(name, kind, CKAccess::fromFlags(CKAccess::kReadWrite)));
}

CKAccess FlashFileSystem::getAccess(CKPartition& partition, CKDiskObject& object) {
    const auto volume = enter(partition, OpenMode::Probe);
    if (failed(record(volume.error()))) return {};
    const auto target = nodeOf(**volume, object, ReadRight::OnDirectoriesAbove);
    return failed(record(target.error())) ? CKAccess() : target->node().info().access();
}

Result FlashFileSystem::setAccess(CKPartition& partition, CKDiskObject& object, CKAccess rights) {
    return record(changeAccess(partition, object, rights));
}

Result FlashFileSystem::changeAccess(CKPartition& partition, CKDiskObject& object,
                                     CKAccess rights) {
    const auto volume = enter(partition, OpenMode::Write);
    if (!volume) return volume.error();
    const auto target = nodeOf(**volume, object, ReadRight::OnDirectoriesAbove);
    if (!target) return target.error();

    DirectoryTree tree(**volume);
    const Reference entry = target->node().entryRef();
    RETURN_IF_FAILED((*volume)->transact([&] {
        RETURN_IF_FAILED(tree.storeAccess(entry, rights));
        return asMediumError(tree.touchEntry(entry));
    }));
    target->node().info().setAccess(rights);
    return Result::Ok;
}

Result FlashFileSystem::moveCursor(CKPartition& partition, CKDiskFile& file,
                                   const std::function<Result(FileCursor&)>& step) {
    const auto volume = enter(partition, OpenMode::Read);
    if (!volume) return volume.error();
    FileCursor cursor(**volume, file);
    RETURN_IF_FAILED(step(cursor));
    cursor.publish();
    return Result::Ok;
}

Result FlashFileSystem::rewind(CKPartition& partition, CKDiskFile& file) {
    return record(moveCursor(partition, file, &FileCursor::rewind));
}

Result FlashFileSystem::readFirstEntry(CKObjectInfo& info, CKPartition& partition,
                                       CKDiskFile& directory) {
    return listEntry(info, partition, directory, 0);
}

Result FlashFileSystem::readNextEntry(CKObjectInfo& info, CKPartition& partition,
                                      CKDiskFile& directory) {
    return listEntry(info, partition, directory, directory.position().position / kSlotBytes);
}

Result FlashFileSystem::listEntry(CKObjectInfo& info, CKPartition& partition, CKDiskFile& directory,
                                  std::uint32_t listed) {
    if (directory.node() == nullptr) return Result::NotFound;
    if (holdsFile(directory)) return Result::NotADirectory;
    const auto volume = enter(partition, OpenMode::Read);
    if (!volume) return listingError(volume.error());
    DirectoryTree tree(**volume);
    if (listed >= tree.entryLimit()) return Result::Damaged;

    const bool isFirst = listed == 0;
    const auto before =
        tree.readEntry(isFirst ? directory.node()->entryRef() : directory.position().indexEntry);
    if (!before) return listingError(before.error());
    const Reference next = isFirst ? before->firstChild : before->nextSibling;
    if (next == kNil) {
        if (!isFirst) info = initObjectInfo("", EntryKind::None, CKAccess());
        return Result::NotFound;
    }

    const auto entry = tree.readEntry(next);
    if (!entry) return listingError(entry.error());
    info = entry->info;
    directory.position().reset(next);
    directory.position().position = (listed + 1) * kSlotBytes;
    return Result::Ok;
}

Expected<DirectoryTree::Neighbours> FlashFileSystem::findPreviousSibling(CKPartition& partition,
                                                                         Reference entry) {
    return record(DirectoryTree(*volumeOf(partition)).findPreviousSibling(entry));
}

Result FlashFileSystem::remove(CKPartition& /*partition*/, std::string_view /*path*/) {
    return Result::NotSupported;
}

Result FlashFileSystem::rename(CKPartition& /*partition*/, CKDiskObject& /*object*/,
                               const char* /*newName*/) {
    return record(Result::NotSupported);
}

Result FlashFileSystem::exchangeNames(CKPartition& /*partition*/, CKDiskObject& /*a*/,
                                      CKDiskObject& /*b*/) {
    return record(Result::NotSupported);
}

}  // namespace VTR

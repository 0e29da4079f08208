#include "fs/v1/CKFileSystemDataFlashV1.h"

#include "fs/Formatting.h"
#include "fs/v1/V1FileEditor.h"
#include "fs/v1/V1Volume.h"

namespace VTR {

std::unique_ptr<IKFileSystemDataStorage> CKFileSystemDataFlashV1::createDataStorage(
    CKPartition& /*partition*/) {
    CKPCErrorManager::fatal();
}

Result CKFileSystemDataFlashV1::mount(CKPartition& partition) {
    return record(checkPageCache(partition));
}

FlashFileSystem::Volume CKFileSystemDataFlashV1::volumeOf(CKPartition& partition) {
    return std::make_unique<V1Volume>(partition);
}

Result CKFileSystemDataFlashV1::layOut(CKPartition& partition) {
    V1Pages pages(partition);
    if (pages.physicalPageCount() > kMaxPartitionPages) return Result::OutOfRange;
    RETURN_IF_FAILED(writeRootDirectoryPage(pages, kLongRootName));
    RETURN_IF_FAILED(writeFreePages(pages));
    describeEmptyFileSystem(pages, 0);
    return Result::Ok;
}

Expected<CKDirectoryNode*> CKFileSystemDataFlashV1::createNode(CKPartition& partition,
                                                               std::string_view path,
                                                               EntryKind kind) {
    if (failed(partition.checkAccess(OpenMode::Write))) return Result::InvalidArgument;
    RETURN_IF_FAILED(checkPageCache(partition));
    return FlashFileSystem::createNode(partition, path, kind);
}

Result CKFileSystemDataFlashV1::remove(CKPartition& /*partition*/, std::string_view /*path*/) {
    return record(Result::NotSupported);
}

ReadOutcome CKFileSystemDataFlashV1::read(CKPartition& partition, CKDiskFile& file, Bytes buffer) {
    if (failed(record(readFile(partition, file, buffer)))) return {lastError()};
    return {Result::Ok, static_cast<std::uint32_t>(buffer.size())};
}

Result CKFileSystemDataFlashV1::readFile(CKPartition& partition, CKDiskFile& file, Bytes buffer) {
    if (!holdsFile(file) || !partition.isMounted() || buffer.empty()) {
        return Result::InvalidArgument;
    }
    return moveCursor(partition, file, [&](FileCursor& cursor) {
        if (buffer.size() > cursor.size()) return Result::InvalidArgument;
        if (!file.node()->info().access().canRead()) return Result::AccessDenied;
        if (buffer.size() > cursor.bytesLeft()) return Result::InvalidArgument;
        return failed(cursor.read(buffer)) ? Result::Damaged : Result::Ok;
    });
}

Result CKFileSystemDataFlashV1::seek(CKPartition& partition, CKDiskFile& file,
                                     std::uint32_t position) {
    if (file.node() == nullptr) return record(Result::NotOpen);
    if (position > file.node()->info().size()) return record(Result::BeyondEnd);
    // A listing can only be started again.
    if (!holdsFile(file)) {
        return position == 0 ? rewind(partition, file) : record(Result::WrongKind);
    }
    return record(moveCursor(partition, file,
                             [position](FileCursor& cursor) { return cursor.seek(position); }));
}

Result CKFileSystemDataFlashV1::write(CKPartition& partition, CKDiskFile& file, ConstBytes data) {
    if (!holdsFile(file) || !partition.isMounted() || data.empty()) {
        return record(Result::InvalidArgument);
    }
    if (!file.node()->info().access().canWrite()) return record(Result::AccessDenied);
    return record(
        editFile(partition, file, [data](V1FileEditor& editor) { return editor.write(data); }));
}

Result CKFileSystemDataFlashV1::truncate(CKPartition& partition, CKDiskFile& file,
                                         std::uint32_t newSize) {
    if (file.node() == nullptr) return record(Result::NotOpen);
    if (newSize >= file.node()->info().size()) return record(Result::Ok);
    if (!holdsFile(file)) return record(Result::InvalidArgument);
    return record(editFile(partition, file,
                           [newSize](V1FileEditor& editor) { return editor.shrink(newSize); }));
}

Result CKFileSystemDataFlashV1::editFile(CKPartition& partition, CKDiskFile& file,
                                         const std::function<Result(V1FileEditor&)>& edit) {
    RETURN_IF_FAILED(partition.checkAccess(OpenMode::Write));
    // The owner of the buffers may have taken some back since the mount.
    RETURN_IF_FAILED(checkPageCache(partition));
    V1Volume volume(partition);
    V1FileEditor editor(volume, file);
    const Result edited = edit(editor);
    if (failed(edited)) editor.forgetPlace();
    editor.publish();
    RETURN_IF_FAILED(edited);
    return DirectoryTree(volume).touchEntry(file.node()->entryRef());
}

Result CKFileSystemDataFlashV1::growEntrySize(CKPartition& partition, CKDirectoryNode& directory,
                                              std::int32_t bytes) {
    V1Volume volume(partition);
    RETURN_IF_FAILED(record(DirectoryTree(volume).resizeDirectory(directory.entryRef(), bytes)));
    directory.info().setSize(directory.info().size() + bytes);
    return Result::Ok;
}

Result CKFileSystemDataFlashV1::verifyFileChain(CKPartition& partition, CKDiskFile& file) {
    if (!holdsFile(file)) return record(Result::WrongKind);
    V1Volume volume(partition);
    FileCursor cursor(volume, file);
    cursor.forgetPlace();
    // The chain of an empty file does not lead through its entry.
    Result verified = DirectoryTree(volume).readEntry(file.node()->entryRef()).error();
    if (!failed(verified)) verified = cursor.verifyChain();
    return record(verified == Result::Damaged ? Result::InvalidArgument : verified);
}

Reference CKFileSystemDataFlashV1::rootReference(const CKPartition& partition) {
    CKPCErrorManager::require(partition.descriptor() != nullptr);
    return partition.descriptor()->rootRef;
}

void CKFileSystemDataFlashV1::initPageOfPartition(const CKPartition& partition, PageBytes page,
                                                  PageType type) {
    initPage(page, type, rootReference(partition));
}

}  // namespace VTR

#include "fs/TransactionalFileSystem.h"

#include "fs/TransactionalVolume.h"

namespace VTR {

Result TransactionalFileSystem::mount(CKPartition& partition) {
    if (!acceptsSize(partition)) return record(Result::OutOfRange);
    partition.setDataStorage(createDataStorage(partition));

    IKDOSDisk& disk = *partition.disk();
    disk.setLastError(Result::Ok);
    const Result recovered = recoverAtMount(partition);
    if (!failed(recovered)) return record(recovered);

    disk.dropCachedSectors(partition.firstPage(), partition.getPageCount());
    // Damaged costs the partition its consistent flag for good, so a device that merely failed to
    // deliver a page is reported as that.
    return record(recovered == Result::Damaged && deviceFailed(disk) ? disk.lastError()
                                                                     : recovered);
}

ReadOutcome TransactionalFileSystem::read(CKPartition& partition, CKDiskFile& file, Bytes buffer) {
    return readFile(partition, file, buffer, {});
}

ReadOutcome TransactionalFileSystem::readFile(CKPartition& partition, CKDiskFile& file,
                                              Bytes buffer, const FileCursor::Progress& progress) {
    if (!holdsFile(file)) return {record(Result::WrongKind)};
    std::uint32_t count = 0;
    const Result result = moveCursor(partition, file, [&](FileCursor& cursor) {
        if (!file.node()->info().access().canRead()) return Result::AccessDenied;
        if (buffer.size() > cursor.bytesLeft()) {
            count = cursor.bytesLeft();
            return Result::BeyondEnd;
        }
        RETURN_IF_FAILED(cursor.read(buffer, progress));
        count = buffer.size();
        return Result::Ok;
    });
    return {record(result), count};
}

Result TransactionalFileSystem::seek(CKPartition& partition, CKDiskFile& file,
                                     std::uint32_t position) {
    if (!holdsFile(file)) return record(Result::WrongKind);
    return record(moveCursor(partition, file,
                             [position](FileCursor& cursor) { return cursor.seek(position); }));
}

Result TransactionalFileSystem::write(CKPartition& partition, CKDiskFile& file, ConstBytes data) {
    return record(writeFile(partition, file, data.size(),
                            [data](FileEditor& editor) { return editor.write(data); }));
}

Result TransactionalFileSystem::writeFile(CKPartition& partition, CKDiskFile& file,
                                          std::uint64_t bytes, const Edit& write) {
    const auto volume = enterToWrite(partition, file);
    if (!volume) return volume.error();
    RETURN_IF_FAILED((*volume)->checkRoomToWrite(bytes));
    return editFile(**volume, file, write);
}

Expected<FlashFileSystem::Volume> TransactionalFileSystem::enterToWrite(CKPartition& partition,
                                                                        CKDiskFile& file) {
    if (!holdsFile(file)) return Result::WrongKind;
    return enterToEdit(partition, file);
}

// Settling may complete a change of the file's rights, so it comes first.
Expected<FlashFileSystem::Volume> TransactionalFileSystem::enterToEdit(CKPartition& partition,
                                                                       const CKDiskFile& file) {
    auto volume = enter(partition, OpenMode::Read);
    if (!volume) return volume;
    if (!file.node()->info().access().canWrite()) return Result::AccessDenied;
    RETURN_IF_FAILED(partition.checkAccess(OpenMode::Write));
    return volume;
}

Result TransactionalFileSystem::editFile(FlashVolume& volume, CKDiskFile& file, const Edit& edit) {
    FileEditor editor(volume, file);
    RETURN_IF_FAILED(volume.transact([&] {
        RETURN_IF_FAILED(edit(editor));
        return DirectoryTree(volume).touchEntry(file.node()->entryRef());
    }));
    editor.publish();
    return Result::Ok;
}

Result TransactionalFileSystem::truncate(CKPartition& partition, CKDiskFile& file,
                                         std::uint32_t newSize) {
    return record(shrinkFile(partition, file, newSize));
}

Result TransactionalFileSystem::shrinkFile(CKPartition& partition, CKDiskFile& file,
                                           std::uint32_t newSize) {
    if (file.node() == nullptr) return Result::NotOpen;
    const auto volume = enterToEdit(partition, file);
    if (!volume) return volume.error();
    if (!holdsFile(file)) return Result::WrongKind;

    const std::uint32_t size = file.node()->info().size();
    if (newSize >= size) return seek(partition, file, size);
    RETURN_IF_FAILED((*volume)->checkRoomToRemove(size - newSize));
    return editFile(**volume, file,
                    [newSize](FileEditor& editor) { return editor.truncate(newSize); });
}

}  // namespace VTR

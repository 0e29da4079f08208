#pragma once

#include "fs/FileEditor.h"
#include "fs/FlashFileSystem.h"

namespace VTR {

// What V2 and V3 do alike: the frame of a mount, and file operations that are one transaction
// each. One that fails leaves the handle where it was.
class TransactionalFileSystem : public FlashFileSystem {
public:
    Result mount(CKPartition& partition) override;

    ReadOutcome read(CKPartition& partition, CKDiskFile& file, Bytes buffer) override;
    Result write(CKPartition& partition, CKDiskFile& file, ConstBytes data) override;
    Result seek(CKPartition& partition, CKDiskFile& file, std::uint32_t position) override;
    Result truncate(CKPartition& partition, CKDiskFile& file, std::uint32_t newSize) override;

protected:
    using Edit = std::function<Result(FileEditor&)>;

    virtual bool acceptsSize(const CKPartition& partition) const = 0;

    // Finishes or undoes what a power cut has interrupted.
    virtual Result recoverAtMount(CKPartition& partition) = 0;

    ReadOutcome readFile(CKPartition& partition, CKDiskFile& file, Bytes buffer,
                         const FileCursor::Progress& progress);

    // Runs a write of so many bytes, when it is allowed and has room.
    Result writeFile(CKPartition& partition, CKDiskFile& file, std::uint64_t bytes,
                     const Edit& write);

    Expected<Volume> enterToWrite(CKPartition& partition, CKDiskFile& file);
    static Result editFile(FlashVolume& volume, CKDiskFile& file, const Edit& edit);

private:
    Expected<Volume> enterToEdit(CKPartition& partition, const CKDiskFile& file);
    Result shrinkFile(CKPartition& partition, CKDiskFile& file, std::uint32_t newSize);
};

}  // namespace VTR

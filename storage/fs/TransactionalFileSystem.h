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

    // Runs writes of so many pages of data in all, when they are allowed and have room.
    Result writeFile(CKPartition& partition, CKDiskFile& file, std::uint64_t dataPages,
                     const Edit& writes);

    static std::uint64_t dataPagesOf(std::uint64_t bytes) {
        return (bytes + kPageDataBytes - 1) / kPageDataBytes;
    }

private:
    Result shrinkFile(CKPartition& partition, CKDiskFile& file, std::uint32_t newSize);
};

}  // namespace VTR

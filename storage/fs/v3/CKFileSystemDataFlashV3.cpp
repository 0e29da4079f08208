/*
 * Carries the third file system's operations from a partition to V3Volume and V3Pages, which are
 * built anew for a call from layoutOf. What has to outlast a call therefore lies with the
 * partition, not in these objects. A write also turns the disk's flushes into progress through
 * CommitProgress. Removing an entry takes several calls: scheduleChainFree begins the transaction
 * that removeDirectorySlot requires and commitTransaction ends.
 */
#include "fs/v3/CKFileSystemDataFlashV3.h"

#include "fs/v3/V3Format.h"
#include "fs/v3/V3Volume.h"

namespace VTR {
namespace {

// A write's data takes this share of its progress, and so does each flush of its commit.
constexpr std::uint8_t kProgressBand = 33;

// Only for a partition whose size V3 accepts: any other trips the requirement instead of giving an
// error, which is why layOut asks acceptsSize first.
V3Layout layoutOf(const CKPartition& partition) {
    const auto layout = V3Layout::of(partition);
    CKPCErrorManager::require(layout.has_value());
    return *layout;
}

}  // namespace

// While it lives, the disk's flushes add to the driver's progress. The disk's callback is a plain
// function, so what it needs is process-wide.
class CKFileSystemDataFlashV3::CommitProgress {
public:
    // The callback is installed last, since it uses reporter at once. Both statics are shared, so
    // no two instances may live at the same time: the later one would take over the reports of the
    // earlier.
    CommitProgress(CKFileSystemDataFlashV3& driver, IKDOSDisk& disk) : disk_(disk) {
        reporter = &driver;
        lastContribution = 0;
        disk_.setCallback(commitProgress);
    }
    // The destructor of a copy would remove the callback while the first object still needs it.
    CommitProgress(const CommitProgress&) = delete;
    CommitProgress& operator=(const CommitProgress&) = delete;
    ~CommitProgress() { disk_.setCallback(nullptr); }

private:
    static void commitProgress(std::uint8_t flushed) {
        const std::uint8_t contribution = percent(flushed, kComplete, kProgressBand);
        // Each call first takes back what the call before it added for the same flush. When the
        // data has reached 33, a contribution of 16 gives 49, and a later one of 33 gives 49 - 16
        // + 33 = 66.
        if (reporter->lastPercent() <= kComplete) {
            reporter->setLastPercent(reporter->lastPercent() - lastContribution);
        }
        reporter->report(reporter->lastPercent() + contribution);
        // A finished flush keeps its share, so the next one builds on it: from 66 it can go up to
        // 99.
        lastContribution = flushed == kComplete ? 0 : contribution;
    }

    static inline CKFileSystemDataFlashV3* reporter = nullptr;
    static inline std::uint8_t lastContribution = 0;

    IKDOSDisk& disk_;
};

std::unique_ptr<IKFileSystemDataStorage> CKFileSystemDataFlashV3::createDataStorage(
    CKPartition& partition) {
    return std::make_unique<CKFileSystemDataFlashV3DataStorage>(layoutOf(partition));
}

FlashFileSystem::Volume CKFileSystemDataFlashV3::volumeOf(CKPartition& partition) {
    return std::make_unique<V3Volume>(partition, layoutOf(partition));
}

bool CKFileSystemDataFlashV3::acceptsSize(const CKPartition& partition) const {
    return V3Layout::of(partition).has_value();
}

Result CKFileSystemDataFlashV3::layOut(CKPartition& partition) {
    if (!acceptsSize(partition)) return Result::OutOfRange;
    V3Pages pages(partition, layoutOf(partition));
    return formatV3(pages);
}

Result CKFileSystemDataFlashV3::recoverAtMount(CKPartition& partition) {
    return V3Volume(partition, layoutOf(partition)).mount();
}

// A ':' separates like a '/', except where it makes a component look like a drive path.
bool CKFileSystemDataFlashV3::isWellFormed(std::string_view remainder) const {
    return !hasDrivePrefix(remainder);
}

Result CKFileSystemDataFlashV3::listingError(Result cause) const {
    // Every cause but MediumError comes out as Damaged, OutOfMemory included.
    return cause == Result::MediumError ? cause : Result::Damaged;
}

ReadOutcome CKFileSystemDataFlashV3::read(CKPartition& partition, CKDiskFile& file, Bytes buffer) {
    return readFile(partition, file, buffer,
                    [&](std::uint32_t done) { reportProgress(done, buffer.size()); });
}

Result CKFileSystemDataFlashV3::write(CKPartition& partition, CKDiskFile& file, ConstBytes data) {
    // Declared outside writeData so that it outlives the edit and still forwards flushes that come
    // after it. Each way out of this method then removes the callback.
    std::optional<CommitProgress> forwarding;
    const auto writeData = [&](FileEditor& editor) {
        RETURN_IF_FAILED(editor.write(
            data, [&](std::uint32_t done) { report(percent(done, data.size(), kProgressBand)); }));
        // Flushes before this point are not forwarded, as the data reports its own share up to
        // kProgressBand.
        forwarding.emplace(*this, *partition.disk());
        return Result::Ok;
    };
    RETURN_IF_FAILED(record(writeFile(partition, file, data.size(), writeData)));
    report(kComplete);
    return Result::Ok;
}

Result CKFileSystemDataFlashV3::writeChunks(CKPartition& partition, CKDiskFile& file,
                                            std::span<const CKDataChunk> chunks) {
    const auto volume = enterToWrite(partition, file);
    if (!volume) return record(volume.error());
    // The room is checked for all chunks together, before the first of them is written.
    RETURN_IF_FAILED(record((*volume)->checkRoomForChunks(chunks)));
    return record(editFile(**volume, file, [chunks](FileEditor& editor) {
        for (const CKDataChunk& chunk : chunks) {
            CKPCErrorManager::require(chunk.data != nullptr || chunk.length == 0);
            // Chunks are written in the order given, so a later one may build on an earlier: in a
            // file of 10 bytes, 6 bytes at position 8 make it 14 long, and the next chunk may
            // start at 12.
            RETURN_IF_FAILED(editor.seek(chunk.position));
            RETURN_IF_FAILED(editor.write({chunk.data, chunk.length}));
        }
        return Result::Ok;
    }));
}

Result CKFileSystemDataFlashV3::scheduleChainFree(CKPartition& partition, CKDiskFile& file) {
    RETURN_IF_FAILED(record(file.open(OpenMode::Write)));
    // Taken while the file is open, when its position still stands at the start. A file without
    // content gives kNil, and the transaction begins all the same.
    const Reference first = holdsFile(file) && file.size() > 0 ? file.position().indexEntry : kNil;
    RETURN_IF_FAILED(record(file.close()));

    V3Volume volume(partition, layoutOf(partition));
    volume.setPendingEntry(first);
    return record(volume.beginTransaction());
}

Result CKFileSystemDataFlashV3::removeDirectorySlot(CKPartition& partition, Reference directory,
                                                    std::string_view path) {
    V3Volume volume(partition, layoutOf(partition));
    CKPCErrorManager::require(volume.pages().state().unfinished);
    // The path is opened before the directory is resized, so a path that does not open leaves the
    // directory as it was.
    const auto opened = openPath(volume, path, OpenMode::Probe);
    if (!opened) return record(opened.error());
    // The slot size is made signed before it is negated, so that the directory shrinks by one
    // slot.
    RETURN_IF_FAILED(
        record(DirectoryTree(volume).resizeDirectory(directory, -std::int32_t{kSlotBytes})));
    CKObjectInfo& info = opened->node().info();
    info.setSize(info.size() - kSlotBytes);
    return Result::Ok;
}

Result CKFileSystemDataFlashV3::commitTransaction(CKPartition& partition) {
    return record(V3Volume(partition, layoutOf(partition)).commitTransaction());
}

}  // namespace VTR

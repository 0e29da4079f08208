/*
 * Lists the changes that are tried against failures, each with the partition it needs. A change
 * names an operation on an open handle, where that handle stands, and an optional step that brings
 * the file system into the right state first. The factories return closures that own their data,
 * so one change can be run again and again with the same effect. The V3 entries are added only
 * when that version is under test.
 */
#include "fs/crash/Change.h"

#include <algorithm>

#include "fs/Version.h"
#include "fs/v3/CKFileSystemDataFlashV3.h"

namespace crash {
namespace {

using namespace VTR;
using support::ByteVector;
using support::MemoryFileSystem;

// V3 recycles emptied pages while more than 2560 are free.
constexpr unsigned kRecyclingPages = 2680;

Result makeReadOnly(MemoryFileSystem& /*fs*/, CKDiskFile& file) {
    return file.setAccess(CKAccess::fromFlags(CKAccess::kRead));
}

Result renameFile(MemoryFileSystem& /*fs*/, CKDiskFile& file) {
    return file.rename("renamed");
}

Result exchangeNames(MemoryFileSystem& fs, CKDiskFile& file) {
    CKDiskObject last;
    // AB:last must exist, which the change's prepare step sees to.
    RETURN_IF_FAILED(last.setPath("AB:last"));
    return fs.driver().exchangeNames(fs.partition(), file, last);
}

Result writeChunks(MemoryFileSystem& fs, CKDiskFile& file) {
    const ByteVector data = support::randomBytes(300, 7);
    // The chunks are out of order, and all take their bytes from the start of the data. The second
    // starts 20 bytes before the end of the file, at 880, and runs to 1180, so it overwrites and
    // extends at once.
    const CKDataChunk chunks[] = {
        {data.data(), 500, 70}, {data.data(), kFileBytes - 20, 300}, {data.data(), 0, 10}};
    return fs.driver().writeChunks(fs.partition(), file, chunks);
}

Result freeDoomedChain(MemoryFileSystem& fs) {
    return freeChainOf(fs, kDoomed);
}

Result fillDirectoryPage(MemoryFileSystem& fs) {
    // The root and the two files of every trial take slots 0 to 2, so these five fill slots 3 to
    // 7. The next entry needs a new page.
    for (const char* path : {"AB:3", "AB:4", "AB:5", "AB:6", "AB:7"}) {
        RETURN_IF_FAILED(fs.create(path));
    }
    return Result::Ok;
}

Result addLastOnSecondPage(MemoryFileSystem& fs) {
    RETURN_IF_FAILED(fillDirectoryPage(fs));
    return fs.create("AB:last");
}

// Its chain has two index pages, and data pages both shared and of its own.
Result addDoomedFile(MemoryFileSystem& fs) {
    return interleave(fs, kDoomed, 3, 750, 40);
}

Result recyclePages(MemoryFileSystem& fs) {
    RETURN_IF_FAILED(addDoomedFile(fs));
    RETURN_IF_FAILED(freeDoomedChain(fs));
    // Freeing the chain leaves the directory entry behind, so its rights are taken away to keep
    // its content from being read.
    return forbidReading(kDoomed);
}

Result recyclePagesAndFillDirectoryPage(MemoryFileSystem& fs) {
    RETURN_IF_FAILED(recyclePages(fs));
    // One file fewer than in fillDirectoryPage, because the entry of the doomed file already takes
    // a slot.
    for (const char* path : {"AB:4", "AB:5", "AB:6", "AB:7"}) RETURN_IF_FAILED(fs.create(path));
    return Result::Ok;
}

// The file's next unit is the first of an index entry, and that is the first of an index page.
Result fillIndexPage(MemoryFileSystem& fs) {
    // With 32 bytes a unit, 12 units an entry and 7 entries a page, an index page covers 2688
    // bytes. The file has 900, so 1788 are appended.
    return append(fs, kFile, 7 * 12 * 32 - kFileBytes);
}

Step wearingOutAfter(std::uint16_t writes) {
    return [writes](MemoryFileSystem& fs) { return fs.rig().wearOutAfter(1, writes); };
}

std::vector<Change> changesOfBothVersions() {
    // Omitted fields take their defaults: position 100, no preparation, 72 pages and units of 32
    // bytes.
    return {
        {"CreateFile", creating("AB:new")},
        {"CreateDirectoryOnANewPage", creating("AB:new", EntryKind::Directory), 0,
         fillDirectoryPage},
        {"Append", writing(700), kFileBytes},
        {"AppendOnANewIndexPage", writing(40), 7 * 12 * 32, fillIndexPage},
        {"Overwrite", writing(600)},
        {"WriteMoreThanTheCache", writing(34000), 100, nullptr, 420, 256},
        {"Truncate", truncatingTo(130), 800},
        {"TruncateToNothing", truncatingTo(0), 0, nullptr, 72, 128},
        {"ChangeAccess", makeReadOnly},
        {"StartARefresh", writing(300), 700, wearingOutAfter(4)},
    };
}

std::vector<Change> changesOfV3() {
    return {
        {"WriteChunks", writeChunks, 0, nullptr, 72, 64},
        {"Rename", renameFile},
        {"ExchangeNames", exchangeNames, 0, addLastOnSecondPage},
        {"TruncateAndRecycle", truncatingTo(130), 0, nullptr, kRecyclingPages, 256},
        {"FreeAChain", [](MemoryFileSystem& fs, CKDiskFile&) { return freeDoomedChain(fs); }, 0,
         addDoomedFile},
        {"TakeFromTheOwnStack", writing(500), kFileBytes, recyclePages},
        {"TakeFromAForeignStack", creating("AB:new"), 0, recyclePagesAndFillDirectoryPage},
    };
}

}  // namespace

std::vector<Change> allChanges() {
    std::vector<Change> changes = changesOfBothVersions();
    if (versionUnderTest() == kFileSystemV3) {
        std::ranges::copy(changesOfV3(), std::back_inserter(changes));
    }
    return changes;
}

Change changeNamed(const std::string& name) {
    const std::vector<Change> changes = allChanges();
    // An unknown name makes the index equal to the size, and at() then throws std::out_of_range.
    return changes.at(std::ranges::find(changes, name, &Change::name) - changes.begin());
}

Operation writing(std::uint32_t bytes) {
    // The data is made once, when the operation is built, so every run writes the same bytes.
    return [data = support::randomBytes(bytes, bytes)](MemoryFileSystem& fs, CKDiskFile& file) {
        return fs.driver().write(fs.partition(), file, data);
    };
}

Operation truncatingTo(std::uint32_t size) {
    return [size](MemoryFileSystem& fs, CKDiskFile& file) {
        return fs.driver().truncate(fs.partition(), file, size);
    };
}

Operation creating(const std::string& path, EntryKind kind) {
    return [path, kind](MemoryFileSystem& fs, CKDiskFile&) { return fs.create(path, kind); };
}

// Growing two files in turns makes their units share pages. kOther must exist already. With 3
// turns of 750 and 40 bytes, the new file ends at 2250 bytes and kOther grows by 120.
Result interleave(MemoryFileSystem& fs, const std::string& path, unsigned turns,
                  std::uint32_t bytes, std::uint32_t otherBytes) {
    RETURN_IF_FAILED(fs.create(path));
    for (unsigned turn = 0; turn < turns; ++turn) {
        RETURN_IF_FAILED(append(fs, path, bytes));
        RETURN_IF_FAILED(append(fs, kOther, otherBytes));
    }
    return Result::Ok;
}

Result append(MemoryFileSystem& fs, const std::string& path, std::uint32_t bytes) {
    CKDiskFile file;
    RETURN_IF_FAILED(MemoryFileSystem::open(file, path, OpenMode::Write));
    RETURN_IF_FAILED(file.seek(0, SeekOrigin::End));
    // The old size goes into the choice of the data, so successive appends to a file need not
    // repeat the same bytes.
    return fs.driver().write(fs.partition(), file, support::randomBytes(bytes, file.size()));
}

Result freeChainOf(MemoryFileSystem& fs, const std::string& path) {
    // The cast is valid only with V3 under test, so callers must belong to V3 changes.
    auto& driver = static_cast<CKFileSystemDataFlashV3&>(fs.driver());
    CKDiskFile doomed;
    RETURN_IF_FAILED(doomed.setPath(path.c_str()));
    RETURN_IF_FAILED(driver.scheduleChainFree(fs.partition(), doomed));
    // The free is only scheduled until this commit, which makes it a transaction separate from the
    // change under trial.
    return driver.commitTransaction(fs.partition());
}

Result forbidReading(const std::string& path) {
    CKDiskObject object;
    RETURN_IF_FAILED(object.setPath(path.c_str()));
    // A default CKAccess carries no rights at all.
    return object.setAccess(CKAccess());
}

}  // namespace crash

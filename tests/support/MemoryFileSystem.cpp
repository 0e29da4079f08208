/*
 * Puts one partition on a disk in RAM, with real file-system code on top, and lets a test work on
 * it by path or change its stored pages directly. The constructor mounts the disk and lists the
 * partition but neither formats nor opens it, so format() and mount() come before the path calls.
 * Opening and closing the partition go through CKDOS by key, while file operations open a
 * CKDiskFile and hand it to the driver with the current partition. The walk behind content() is
 * built from list() and read().
 */
#include "support/MemoryFileSystem.h"

#include "fs/v1/CKFileSystemDataFlashV1.h"
#include "fs/v2/CKFileSystemDataFlashV2.h"
#include "volume/CKDOS.h"

std::ostream& VTR::operator<<(std::ostream& out, Finding finding) {
    return out << "finding " << static_cast<int>(finding);
}

namespace support {
namespace {

using namespace VTR;

constexpr std::uint8_t kPartitionId = 'B';
constexpr std::uint16_t kKey = CKDOS::partitionKey(MemoryDisk::kDiskId, kPartitionId);

// Null means the type has no driver built here. The constructor reads that both as the cue to ask
// CKDOS for one and as the choice of a version-3 disk.
std::unique_ptr<IKFileSystem> unregisteredDriver(std::uint16_t typeId) {
    if (typeId == kFileSystemV1) return std::make_unique<CKFileSystemDataFlashV1>();
    if (typeId == kFileSystemV2) return std::make_unique<CKFileSystemDataFlashV2>();
    return nullptr;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const FileSystemSetup& setup) {
    // kFileSystemV1 prints as V1 and the id after it as V2, so the ids have to be consecutive.
    // Setups that differ only in first page or buffers print alike.
    return out << 'V' << setup.typeId - kFileSystemV1 + 1 << '_' << setup.devicePages << "PagesOf"
               << setup.geometry.pageSize << "_UnitsOf" << setup.unitBytes;
}

std::string joinPath(const std::string& directory, std::string_view name) {
    // A root path already ends in its separator: "AB:" and "X" give "AB:X", while "AB:X" and "Y"
    // give "AB:X/Y".
    return directory + (directory.ends_with(':') ? "" : "/") + std::string(name);
}

// The initialisers of driver_ and rig_ both test ownDriver_, so it must stay declared ahead of
// them.
MemoryFileSystem::MemoryFileSystem(const FileSystemSetup& setup)
    : setup_(setup),
      ownDriver_(unregisteredDriver(setup.typeId)),
      driver_(ownDriver_ ? ownDriver_.get() : CKDOS::instance().findFileSystem(setup.typeId)),
      rig_(setup.geometry, ownDriver_ ? DiskVersion::V1 : DiskVersion::V3, MemoryDisk::kDiskId,
           setup.buffers) {
    const unsigned unitCode = bitLength(setup.unitBytes / kSlotBytes);
    const std::uint16_t flags =
        CKPartitionDescriptor::kWritable | unitCode << CKPartitionDescriptor::kUnitCodeShift;
    // The last page is inclusive: the defaults of 8 and 200 give pages 8 to 207.
    const auto descriptor = MemoryDisk::partition(setup.typeId, kPartitionId, setup.firstPage,
                                                  setup.firstPage + setup.devicePages - 1, flags);
    CKPCErrorManager::require(!failed(rig_.mount()) && !failed(rig_.setPartitions({descriptor})));
    partition().setFileSystem(driver_);
}

// Looked up on each call instead of stored, because a reboot brings a new object. Don't keep the
// reference across one.
CKPartition& MemoryFileSystem::partition() {
    CKPartition* found = rig_.disk().findPartitionById(kPartitionId);
    CKPCErrorManager::require(found != nullptr);
    return *found;
}

PageBytes MemoryFileSystem::storedPage(PageNumber page) {
    // firstPage counts device pages, but units are smaller. With four to a device page and a first
    // page of 8, page 0 is unit 32 and page 5 is unit 37.
    const unsigned first = setup_.firstPage * (setup_.geometry.pageSize / kPageBytes);
    return flash().unit(first + page).first<kPageBytes>();
}

void MemoryFileSystem::editStoredPage(PageNumber page,
                                      const std::function<void(PageBytes)>& change) {
    IKDOSDisk& disk = rig_.disk();
    // Pending changes must reach the flash before the edit, or they would be missing from it. The
    // cache is dropped next, so that later reads fetch the edited bytes and not an older copy.
    CKPCErrorManager::require(!failed(disk.flushSectors()));
    disk.dropCachedSectors();
    change(storedPage(page));
    disk.setChecksum(storedPage(page));
}

void MemoryFileSystem::spoilChecksum(PageNumber page) {
    // The empty edit flushes, drops the cache and stores a matching checksum. Only from a match is
    // the inverted value sure to be wrong.
    editStoredPage(page, [](PageBytes) {});
    PageHeader header(storedPage(page));
    header.setChecksum(~header.checksum());
}

Result MemoryFileSystem::mount(bool writable) {
    CKPartition* found = rig_.disk().findPartitionById(kPartitionId);
    if (found == nullptr) return Result::NotFound;
    // The partition may be a new object since the last mount, so it is given the driver again.
    found->setFileSystem(driver_);
    return CKDOS::instance().openPartition(kKey, writable ? IKDOSDisk::kMountWritable : 0);
}

Result MemoryFileSystem::unmount() {
    return CKDOS::instance().closePartition(kKey);
}

Result MemoryFileSystem::formatAndMount() {
    RETURN_IF_FAILED(format());
    return mount();
}

Result MemoryFileSystem::remount() {
    RETURN_IF_FAILED(unmount());
    RETURN_IF_FAILED(rig_.unmount());
    // A disk error ends the remount here, before reboot() goes on.
    RETURN_IF_FAILED(rig_.disk().lastError());
    return reboot();
}

Result MemoryFileSystem::reboot() {
    RETURN_IF_FAILED(rig_.reboot());
    return mount();
}

Result MemoryFileSystem::open(CKDiskFile& file, const std::string& path, OpenMode mode) {
    RETURN_IF_FAILED(file.setPath(path.c_str()));
    return file.open(mode);
}

Result MemoryFileSystem::create(const std::string& path, EntryKind kind) {
    const auto node = kind == EntryKind::File ? driver_->createFile(partition(), path)
                                              : driver_->createDirectory(partition(), path);
    // The driver hands back an open node, which is closed at once. The caller gets the result of
    // closing, or the reason why nothing was created.
    return node ? driver_->close(partition(), *node) : node.error();
}

Result MemoryFileSystem::write(const std::string& path, std::uint32_t position, ConstBytes data) {
    CKDiskFile file;
    RETURN_IF_FAILED(open(file, path, OpenMode::Write));
    RETURN_IF_FAILED(driver_->seek(partition(), file, position));
    return driver_->write(partition(), file, data);
}

Result MemoryFileSystem::truncate(const std::string& path, std::uint32_t size) {
    CKDiskFile file;
    RETURN_IF_FAILED(open(file, path, OpenMode::Write));
    return driver_->truncate(partition(), file, size);
}

Expected<ByteVector> MemoryFileSystem::read(const std::string& path) {
    CKDiskFile file;
    RETURN_IF_FAILED(open(file, path, OpenMode::Read));
    // A damaged entry can claim any size. This check comes before the allocation, which would
    // otherwise follow that claim.
    if (file.size() > partition().byteSize()) return Result::Damaged;
    ByteVector bytes(file.size());
    if (!bytes.empty()) RETURN_IF_FAILED(driver_->read(partition(), file, bytes).result);
    return bytes;
}

Expected<std::vector<CKObjectInfo>> MemoryFileSystem::list(const std::string& path) {
    CKDiskFile directory;
    RETURN_IF_FAILED(open(directory, path, OpenMode::Read));
    std::vector<CKObjectInfo> entries;
    // The entry is added in the loop's own step, so only after both checks below have let it pass.
    // NotFound is the normal end of a directory, not an error.
    for (CKObjectInfo info;; entries.push_back(info)) {
        const Result next = driver_->readNextEntry(info, partition(), directory);
        if (next == Result::NotFound) return entries;
        RETURN_IF_FAILED(next);
    }
}

Expected<TreeContent> MemoryFileSystem::content() {
    TreeContent tree;
    RETURN_IF_FAILED(addContent("AB:", tree));
    return tree;
}

Result MemoryFileSystem::addContent(const std::string& directory, TreeContent& tree) {
    const auto entries = list(directory);
    if (!entries) return entries.error();
    for (const CKObjectInfo& info : *entries) {
        const std::string path = joinPath(directory, info.name());
        // A second entry of the same name is reported instead of being merged into the first.
        if (!tree.emplace(path, EntryContent{info.kind(), info.access().flags()}).second) {
            return Result::AlreadyExists;
        }
        // The entry stays in the tree with its kind and rights but no bytes, and an unreadable
        // directory is not descended into.
        if (!info.access().canRead()) continue;
        if (info.kind() == EntryKind::Directory) {
            RETURN_IF_FAILED(addContent(path, tree));
            continue;
        }
        const auto bytes = read(path);
        if (!bytes) return bytes.error();
        tree[path].bytes = *bytes;
    }
    return Result::Ok;
}

}  // namespace support

/*
 * Splits a path into directory and name, finds the drive that it names and hands requests to that
 * drive's driver. While a node is held, the drive comes from the node's partition and not from the
 * path. Outcomes are kept in lastError_, which also carries data between methods: remove reads the
 * code that isAvailable left there. Texts put together on request go through the one scratch
 * buffer that all path objects share.
 */
#include "objects/CKDiskObject.h"

#include <utility>

#include "objects/CKDirectory.h"
#include "volume/CKDOS.h"
#include "volume/CKPartition.h"

namespace VTR {

CKDiskObject::~CKDiskObject() {
    freePathScratch();
}

Result CKDiskObject::setPath(const char* path) {
    if (path == nullptr) return record(Result::InvalidArgument);
    return record(parsePath(normalise(path)));
}

// Expects normalised text. "AB:dir/file" has its name at 7 and splits into "AB:dir" and "file",
// without the '/'. "AB:file" has its name at 3 and keeps the colon, giving "AB:" and "file". An
// empty text leaves the earlier path in place, whereas a later failure leaves none. Text without a
// drive is put behind the current directory and goes through setPath again.
Result CKDiskObject::parsePath(const std::string& text) {
    if (text.empty()) return Result::InvalidArgument;
    path_.reset();
    if (!hasDrivePrefix(text)) {
        const char* current = CKDOS::instance().currentDirectoryPath();
        return current != nullptr ? setPath((current + ('/' + text)).c_str()) : Result::NotFound;
    }
    if (!pathHasValidColons(text)) return Result::InvalidArgument;

    const std::size_t nameStart = lastSeparatorEnd(text).value_or(kDrivePathLength);
    if (text.size() - nameStart > CKObjectInfo::kMaxNameLength) return Result::InvalidArgument;
    const std::size_t directoryLength = nameStart == kDrivePathLength ? nameStart : nameStart - 1;
    path_ = Path{text.substr(0, directoryLength), text.substr(nameStart)};
    return Result::Ok;
}

// Records a code on success too, so even asking for a name replaces the lastError() of the
// operation before it.
bool CKDiskObject::hasPath() {
    return !failed(record(path_ ? Result::Ok : Result::NotSupported));
}

const char* CKDiskObject::name() {
    return hasPath() ? path_->name.c_str() : nullptr;
}

const char* CKDiskObject::directory() {
    return hasPath() ? path_->directory.c_str() : nullptr;
}

const char* CKDiskObject::fullPath() {
    if (!hasPath()) return nullptr;
    // A directory that is a bare drive path already ends in its separator: "AB:" and "x" give
    // "AB:x", but "AB:dir" and "x" give "AB:dir/x".
    const char* separator = path_->directory.ends_with(':') ? "" : "/";
    return allocPathScratch(path_->directory + separator + path_->name);
}

const char* CKDiskObject::relativeDirectory() {
    const char* current = CKDOS::instance().currentDirectoryPath();
    if (!hasPath() || current == nullptr) return nullptr;
    const auto way = pathBetween(current, path_->directory);
    // There is no way across drives, so the full directory is answered then. That text belongs to
    // path_ and not to the scratch buffer.
    return way ? allocPathScratch(*way) : path_->directory.c_str();
}

const char* CKDiskObject::relativePath() {
    const char* relative = relativeDirectory();
    if (relative == nullptr) return nullptr;
    const std::string way = relative;
    const std::string_view current = CKDOS::instance().currentDirectoryPath();
    // Catches the current directory itself. From "AB:x/y", the object "AB:x/y" lies in "AB:x", so
    // the way is ".." and the name equals the last component "y": the answer is "." and not
    // "../y".
    const bool isCurrent =
        way == ".." && current.substr(lastSeparatorEnd(current).value_or(0)) == path_->name;
    return allocPathScratch(isCurrent ? "." : normalise(way + '/' + path_->name));
}

Result CKDiskObject::getInfo(CKObjectInfo& info) {
    if (const CKDirectoryNode* held = node()) {
        info = held->info();
        return record(Result::Ok);
    }
    const char* path = fullPath();
    return record(path != nullptr ? lookupInfo(path, info) : Result::NotFound);
}

Result CKDiskObject::lookupInfo(const char* path, CKObjectInfo& info) {
    const std::string resolved = CKDirectory(path).path();
    const auto drive = resolveDrive(resolved);
    if (!drive) return record(drive.error());
    const auto found = drive->driver.open(drive->partition, resolved, OpenMode::Probe);
    if (!found) return record(found.error());
    info = (*found)->info();
    return record(drive->driver.close(drive->partition, *found));
}

bool CKDiskObject::isOfKind(EntryKind kind) {
    CKObjectInfo info;
    return !failed(getInfo(info)) && info.kind() == kind;
}

// A failure also answers 0, so only lastError() tells it from an empty file.
std::uint32_t CKDiskObject::size() {
    CKObjectInfo info;
    return failed(getInfo(info)) ? 0 : info.size();
}

// Tries a real open for reading and closes it at once; a close that fails counts as unavailable
// too. On every path the reason is left in lastError_, on which remove depends.
bool CKDiskObject::isAvailable() {
    if (!path_) return !failed(record(Result::NotFound));
    const auto drive = resolveDriveRecorded();
    if (!drive) return false;
    const auto opened = drive->driver.open(drive->partition, fullPath(), OpenMode::Read);
    return !failed(
        record(opened ? drive->driver.close(drive->partition, *opened) : opened.error()));
}

Result CKDiskObject::remove() {
    // A node held for writing alone turns away the read that isAvailable tries, whoever holds it,
    // and so does a count of opens that is full on the way: the entry is there, and busy.
    if (node() != nullptr) return record(Result::Busy);
    if (!isAvailable()) {
        // Read before the next record call overwrites the code that isAvailable left.
        const bool held = lastError_ == Result::Busy || lastError_ == Result::OutOfRange;
        return record(held ? Result::Busy : Result::NotFound);
    }
    const auto drive = resolveDriveRecorded();
    return drive ? record(drive->driver.remove(drive->partition, fullPath())) : drive.error();
}

Result CKDiskObject::rename(const char* newName) {
    const auto drive = resolveDriveRecorded();
    return drive ? record(drive->driver.rename(drive->partition, *this, newName)) : drive.error();
}

CKAccess CKDiskObject::getAccess() {
    const auto drive = resolveDriveRecorded();
    if (!drive) return {};
    const CKAccess rights = drive->driver.getAccess(drive->partition, *this);
    // The driver returns only the rights, so its code has to be fetched separately. Without a
    // drive the caller gets default rights, and the lookup's error stays recorded.
    lastError_ = drive->driver.lastError();
    return rights;
}

Result CKDiskObject::setAccess(CKAccess rights) {
    const auto drive = resolveDriveRecorded();
    return drive ? record(drive->driver.setAccess(drive->partition, *this, rights)) : drive.error();
}

std::optional<std::uint32_t> CKDiskObject::seekTarget(std::int32_t offset, SeekOrigin origin,
                                                      std::uint32_t size) const {
    if (origin == SeekOrigin::Current) {
        // Added in 64 bits so that neither end wraps: position 10 with offset -20 gives -10, which
        // is out of range and answers nothing.
        const std::int64_t target = std::int64_t{position_.position} + offset;
        if (std::in_range<std::uint32_t>(target)) return static_cast<std::uint32_t>(target);
    } else if (offset >= 0) {
        const auto distance = static_cast<std::uint32_t>(offset);
        if (origin == SeekOrigin::Start) return distance;
        // A distance beyond the start wraps to a position beyond the end.
        if (origin == SeekOrigin::End) return size - distance;
    }
    return std::nullopt;
}

Expected<Drive> CKDiskObject::resolveDriveRecorded() {
    // partitionOfNode_ may be read only behind this check, since letGo does not clear it and the
    // node can expire by itself.
    if (node() != nullptr) {
        lastError_ = Result::Ok;
        return Drive{*partitionOfNode_, *partitionOfNode_->fileSystem()};
    }
    if (!path_) return record(Result::InvalidArgument);
    auto drive = resolveDrive(path_->directory);
    lastError_ = drive.error();
    return drive;
}

void CKDiskObject::hold(CKPartition& partition, CKDirectoryNode& node) {
    partitionOfNode_ = &partition;
    // The reference is weak, so the object does not keep the node alive: once its owners drop it,
    // node() turns null and the object counts as closed. The node must be owned by a shared_ptr,
    // or the reference is empty from the start.
    node_ = node.weak_from_this();
}

void CKDiskObject::letGo() {
    node_.reset();
    position_.clear();
}

}  // namespace VTR

#include "volume/CKPartition.h"

#include <string>
#include <utility>

#include "objects/CKDirectory.h"
#include "volume/CKDOS.h"

namespace VTR {
namespace {

void closeNodesBelow(const CKDirectoryNode* end, CKDirectoryNode& first) {
    for (CKDirectoryNode* node = &first; node != end; node = node->parent()) node->close();
}

Result formatWithoutSparePage(CKPartition& partition) {
    const RedundantWritePause pause(*partition.disk());
    return partition.fileSystem()->format(partition);
}

}  // namespace

CKPartition::CKPartition(IKDOSDisk* disk, IKFileSystem* fileSystem)
    : disk_(disk), fileSystem_(fileSystem) {}

CKPartition::~CKPartition() = default;

void CKPartition::setDataStorage(std::unique_ptr<IKFileSystemDataStorage> storage) {
    dataStorage_ = std::move(storage);
}

void CKPartition::setCurrentDirectory(std::unique_ptr<CKDirectory> directory) {
    currentDirectory_ = std::move(directory);
}

SectorNumber CKPartition::firstPage() const {
    return descriptor_->firstPage * disk_->sectorsPerPage();
}

PageNumber CKPartition::getPageCount() const {
    return byteSize() / kPageBytes;
}

std::uint32_t CKPartition::byteSize() const {
    return disk_->pageSize() * (descriptor_->lastPage - descriptor_->firstPage + 1U);
}

std::uint32_t CKPartition::usedBytes() const {
    const unsigned eighths = descriptor_->usedEighths;
    return eighths / kSlotsPerPage * kPageBytes +
           eighths % kSlotsPerPage * descriptor_->unitBytes();
}

Result CKPartition::checkAccess(OpenMode mode) const {
    if (!isFormatted() || !mounted_) return Result::NotFound;
    if (mode != OpenMode::Write) return Result::Ok;
    if (!writable_) return Result::NotWritable;
    return descriptor_->hasFlag(CKPartitionDescriptor::kConsistent) ? Result::Ok : Result::Damaged;
}

void CKPartition::setLastError(Result code) {
    lastError_ = code;
    if (code == Result::Damaged) descriptor_->setFlags(CKPartitionDescriptor::kConsistent, false);
}

Result CKPartition::record(Result code) {
    setLastError(code);
    return code;
}

Result CKPartition::format() {
    CKPCErrorManager::require(disk_ != nullptr);
    if (fileSystem_ == nullptr) return record(Result::NotFound);
    if (mounted_) return record(Result::Busy);

    RETURN_IF_FAILED(storeAsUnformatted());
    const std::uint16_t stored = descriptor_->flags;
    const bool formatted = !failed(formatWithoutSparePage(*this));
    if (!formatted) disk_->dropCachedSectors(firstPage(), getPageCount());
    descriptor_->setFlags(CKPartitionDescriptor::kFormatted | CKPartitionDescriptor::kConsistent,
                          formatted);
    if (failed(disk_->storePartitionTable())) {
        // The flash still holds the table that shows the partition unformatted, and a mount that
        // went by these flags would serve writes that the next start cannot find.
        descriptor_->flags = stored;
        return Result::MediumError;
    }
    return record(formatted ? Result::Ok : Result::Damaged);
}

// Until the format has finished, a cut leaves a partition that shows as not formatted rather than a
// half-written file system that passes for one.
Result CKPartition::storeAsUnformatted() {
    const std::uint16_t flags = descriptor_->flags;
    descriptor_->setFlags(CKPartitionDescriptor::kFormatted, false);
    if (!failed(disk_->storePartitionTable())) return Result::Ok;
    // The table in force is still the one from before.
    descriptor_->flags = flags;
    return Result::MediumError;
}

Result CKPartition::mount() {
    if (fileSystem_ == nullptr) return Result::NotSupported;
    RETURN_IF_FAILED(record(fileSystem_->mount(*this)));
    return openRoot().error();
}

Expected<CKDirectoryNode*> CKPartition::openRoot() {
    if (root_) return record(Result::AlreadyExists);
    if (!isFormatted() || !mounted_) return record(Result::NotSupported);
    CKPCErrorManager::require(disk_ != nullptr && fileSystem_ != nullptr && !currentDirectory_);

    auto root = fileSystem_->openRoot(*this);
    RETURN_IF_FAILED(record(root.error()));
    root_ = std::move(*root);

    // The partition is usable whether or not it becomes the current directory.
    const std::string drivePath{static_cast<char>(disk_->id()), static_cast<char>(descriptor_->id),
                                ':'};
    static_cast<void>(CKDOS::instance().changeDirectory(drivePath.c_str()));
    return root_.get();
}

void CKPartition::closeRoot() {
    currentDirectory_.reset();
    root_.reset();
}

CKDirectoryNode& CKPartition::linkNode(CKDirectoryNode& parent,
                                       std::shared_ptr<CKDirectoryNode> node) {
    CKPCErrorManager::require(node != nullptr && node->openMode() == NodeMode::None);
    node->parent_ = &parent;
    return *parent.children_.emplace_back(std::move(node));
}

bool CKPartition::unlinkNode(CKDirectoryNode& node) {
    CKPCErrorManager::require(node.openCount() == 0);
    CKDirectoryNode* parent = std::exchange(node.parent_, nullptr);
    return parent != nullptr && std::erase(parent->children_, node.shared_from_this()) > 0;
}

CKDirectoryNode* CKPartition::findChildNode(const CKDirectoryNode& parent, std::string_view name) {
    CKPCErrorManager::require(!name.empty());
    for (const auto& child : parent.children()) {
        if (child->info().isNamed(name)) return child.get();
    }
    return nullptr;
}

Result CKPartition::openNodeChain(CKDirectoryNode& node, NodeMode mode, bool keepMode) {
    for (CKDirectoryNode* next = &node; next != nullptr; next = next->parent()) {
        if (const Result opened = next->open(mode, keepMode); failed(opened)) {
            closeNodesBelow(next, node);
            return record(opened);
        }
    }
    return record(Result::Ok);
}

void CKPartition::closeNodeChain(CKDirectoryNode& node) {
    lastError_ = Result::Ok;
    closeNodesBelow(nullptr, node);
}

}  // namespace VTR

#include "fs/TransactionalVolume.h"

#include <algorithm>

#include "Arithmetic.h"
#include "fs/DirectoryTree.h"

namespace VTR {
namespace {

// With the largest units, one index page serves this many pages of data.
constexpr std::int64_t kDataPagesPerIndexPage = kSlotsPerPage * IndexEntry::kUnits;
constexpr std::int64_t kPagesPerMapPage = SystemPage::kEntries;
constexpr std::int64_t kDirectoryPages = 2;
constexpr std::int64_t kReservePages = 8;

}  // namespace

Result recoverFreeList(PartitionPages& pages) {
    const Result rebuilt = PageLists(pages).rebuildFreeList();
    dataStorageOf<TransactionalDataStorage>(pages.partition()).listsDamaged =
        rebuilt == Result::Damaged && !deviceFailed(pages.disk());
    return rebuilt;
}

bool deviceFailed(const IKDOSDisk& disk) {
    return failed(disk.lastError()) && disk.lastError() != Result::CheckFailed;
}

std::uint64_t pagesNeeded(std::uint64_t dataPages, unsigned systemPages) {
    const std::uint64_t changed =
        dataPages + divideRoundingUp(dataPages, kDataPagesPerIndexPage) + kDirectoryPages;
    return systemPages / 2 + 2 * changed + divideRoundingUp(changed, kPagesPerMapPage) +
           kReservePages;
}

std::uint64_t pagesNeededForWrite(std::uint64_t bytes, unsigned systemPages) {
    return pagesNeeded(divideRoundingUp(bytes, kPageDataBytes), systemPages);
}

std::uint64_t pagesNeededForChunks(std::span<const CKDataChunk> chunks, unsigned systemPages) {
    std::uint64_t dataPages = 0;
    for (const CKDataChunk& chunk : chunks) {
        dataPages += divideRoundingUp(chunk.length, kPageDataBytes);
    }
    return pagesNeeded(dataPages, systemPages);
}

std::uint32_t bytesThatFit(std::uint32_t pages, unsigned systemPages) {
    const std::int64_t available = std::int64_t{pages} - systemPages / 2 - kReservePages;
    const std::int64_t changed =
        (kPagesPerMapPage * (available - 1) + 1) / (2 * kPagesPerMapPage + 1);
    const std::int64_t withIndex = std::max<std::int64_t>(changed - kDirectoryPages - 1, 0);
    const std::int64_t data =
        (kDataPagesPerIndexPage * withIndex + 1) / (kDataPagesPerIndexPage + 1);
    return std::min<std::int64_t>(data * std::int64_t{kPageDataBytes}, UINT32_MAX);
}

TransactionalDataStorage& TransactionalVolume::progress() {
    return dataStorageOf<TransactionalDataStorage>(pages().partition());
}

PageNumber TransactionalVolume::freePages() {
    const int usedPages = pages().descriptor().usedEighths / kSlotsPerPage;
    return std::max(pages().physicalPageCount() - usedPages, 0);
}

Result TransactionalVolume::checkFreePages(std::uint64_t needed) {
    return needed <= freePages() ? Result::Ok : Result::NoSpace;
}

Result TransactionalVolume::checkRoomToWrite(std::uint64_t bytes) {
    return checkFreePages(pagesNeededForWrite(bytes, systemPages()));
}

Result TransactionalVolume::checkRoomForChunks(std::span<const CKDataChunk> chunks) {
    return checkFreePages(pagesNeededForChunks(chunks, systemPages()));
}

Result TransactionalVolume::checkRoomToRemove(std::uint32_t bytes) {
    // A removal may use the reserve.
    const std::uint32_t limit = bytesThatFit(freePages() + kReservePages, systemPages());
    return bytes <= limit ? Result::Ok : Result::NoSpace;
}

Result TransactionalVolume::beginTransaction() {
    RETURN_IF_FAILED(settle());
    if (progress().listsDamaged) return Result::Damaged;
    progress().unfinished = true;
    return writeBegin();
}

Result TransactionalVolume::commitTransaction() {
    CKPCErrorManager::require(progress().unfinished);
    RETURN_IF_FAILED(writeCommit());
    progress().unfinished = false;
    return Result::Ok;
}

Result TransactionalVolume::transact(const Change& change) {
    Result result = beginTransaction();
    if (!failed(result)) result = change();
    if (!failed(result)) result = commitTransaction();
    // The caller learns the first failure. One of the recovery is met by the next operation.
    if (failed(result)) static_cast<void>(settle());
    return result;
}

Result TransactionalVolume::settle() {
    if (!progress().unfinished) return Result::Ok;
    pages().dropCachedPages();
    if (const Result recovered = recoverFromFailure(); failed(recovered)) {
        pages().dropCachedPages();
        if (!progress().listsDamaged) return recovered;
    }
    // A commit that had come far enough is now complete, and the nodes do not know of it.
    RETURN_IF_FAILED(DirectoryTree(*this).reloadNodes(*pages().partition().root()));
    progress().unfinished = false;
    return Result::Ok;
}

}  // namespace VTR

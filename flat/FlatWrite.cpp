#include "FlatWrite.h"

#include <algorithm>
#include <bitset>

#include "Arithmetic.h"
#include "FlatPageStore.h"
#include "FlatReadCache.h"
#include "FlatVolume.h"

namespace {

using VTR::CKDataChunk;

constexpr std::uint32_t kPayloadBytes = FlatDataPage::kPayloadBytes;

FlatChunkList chunksOf(FlatChunkList list) {
    return {list.begin(), std::ranges::find_if(list, &CKDataChunk::isTerminator)};
}

// Wider than a size field, so that no request can wrap into one that seems to fit.
std::uint64_t sizeAfterMerging(const FlatDirEntry& entry, FlatChunkList list) {
    std::uint64_t size = entry.size();
    for (const CKDataChunk& chunk : chunksOf(list)) {
        if (chunk.length > 0) size = std::max(size, std::uint64_t{chunk.position} + chunk.length);
    }
    return size;
}

bool replacesWholePage(FlatChunkList list, std::uint32_t pageStart) {
    const CKDataChunk* const chunk = flatLowestChunk(list);
    return chunk != nullptr && chunk->position == pageStart && chunk->length >= kPayloadBytes;
}

void mergeIntoPage(FlatChunkList list, std::uint32_t pageStart, FlatPageBytes page) {
    const std::uint32_t pageEnd = pageStart + kPayloadBytes;
    for (CKDataChunk& chunk : chunksOf(list)) {
        if (chunk.length == 0 || chunk.position >= pageEnd) continue;
        const std::uint32_t count = std::min(chunk.length, pageEnd - chunk.position);
        std::copy_n(chunk.data, count, &page[chunk.position - pageStart]);
        chunk = CKDataChunk(chunk.data + count, chunk.position + count, chunk.length - count);
    }
}

using RingPages = std::bitset<kFlatRingPages>;

// Page 1 is never rewritten, so what it lists keeps its pages in the target's ring, as does the
// header's second copy.
RingPages takenPages(const FlatDirectoryPage& directory, const FlatDirectoryPage& fixed,
                     const FlatDirEntry& target) {
    RingPages taken;
    for (const FlatDirectoryPage* listing : {&directory, &fixed}) {
        for (const FlatDirEntry& entry : listing->entries()) {
            if (!entry.sharesRingWith(target)) continue;
            for (std::uint32_t page = 0; page < entry.pageCount(); ++page) {
                taken[entry.firstPage().advancedBy(page).indexInRing()] = true;
            }
        }
    }
    const FlatPageAddress copy = flatHeaderCopy();
    if (!copy.isNone() && !copy.isLinear() && copy.ring() == target.firstPage().ring()) {
        taken[copy.indexInRing()] = true;
    }
    return taken;
}

// Removing and truncating leave gaps, so the room is the run of free pages that the copies start
// on, and not the number of free pages in the ring.
bool ringHasRoom(const FlatDirectoryPage& directory, const RingPages& taken,
                 const FlatDirEntry& target, std::uint64_t targetSize) {
    if (targetSize > kFlatRingPages * kPayloadBytes) return false;

    std::uint32_t needed = divideRoundingUp(targetSize, kPayloadBytes);
    for (const FlatDirEntry& entry : directory.entries()) {
        if (entry.sharesRingWith(target) && &entry != &target) needed += entry.pageCount();
    }

    const FlatPageAddress free = flatRingFreeAddress(directory, target);
    std::uint32_t room = 0;
    while (room < kFlatRingPages && !taken[free.advancedBy(room).indexInRing()]) ++room;
    return needed <= room;
}

Result relocateRing(FlatDirectoryPage& directory, const FlatDirEntry& target, FlatChunkList list) {
    FlatPageAddress next = flatRingFreeAddress(directory, target);
    for (FlatDirEntry& entry : directory.entries()) {
        if (!entry.sharesRingWith(target)) continue;
        RETURN_IF_FAILED(
            flatRelocateEntry(entry, &entry == &target ? list : FlatChunkList(), next));
    }
    return Result::Ok;
}

}  // namespace

Result flatWriteChunks(std::string_view name, FlatChunkList list) {
    // Rings are reused in circles, so the pages about to be written may be cached.
    flatEmptyReadCache();

    FlatDirectoryPage directory;
    RETURN_IF_FAILED(flatLoadCurrentDirectory(directory));
    const FlatDirEntry* const target = flatFindEntry(directory, name);
    if (target == nullptr) return Result::NotFound;
    RETURN_IF_FAILED(flatCheckDirectoryRing());
    FlatDirectoryPage fixed;
    RETURN_IF_FAILED(flatLoadFixedDirectory(fixed));
    // Entries of other rings are copied as they stand, whatever they hold.
    if (!flatLiesInSoundRing(directory, *target) || !flatLiesInSoundRing(fixed, *target)) {
        return Result::Damaged;
    }
    const RingPages taken = takenPages(directory, fixed, *target);
    if (!ringHasRoom(directory, taken, *target, sizeAfterMerging(*target, list))) {
        return Result::NoSpace;
    }

    RETURN_IF_FAILED(flatRevokeFailedCommit());
    RETURN_IF_FAILED(relocateRing(directory, *target, list));
    return flatCommitDirectory(directory);
}

Result flatWrite(std::string_view name, std::uint32_t position, ConstBytes data) {
    // Such a chunk would pass for a terminator, and the write for done.
    if (data.data() == nullptr && !data.empty()) return Result::InvalidArgument;
    CKDataChunk chunk(data.data(), position, data.size());
    return flatWriteChunks(name, {&chunk, 1});
}

CKDataChunk* flatLowestChunk(FlatChunkList list) {
    CKDataChunk* lowest = nullptr;
    for (CKDataChunk& chunk : chunksOf(list)) {
        if (chunk.length == 0) continue;
        if (lowest == nullptr || chunk.position < lowest->position) lowest = &chunk;
    }
    return lowest;
}

Result flatRelocateEntry(FlatDirEntry& entry, FlatChunkList list, FlatPageAddress& next) {
    const std::uint64_t size = sizeAfterMerging(entry, list);
    CKPCErrorManager::require(size <= FlatDirEntry::kSizeMask);
    const FlatPageAddress copy = next;

    FlatPageBuffer page;
    for (std::uint32_t pageStart = 0; pageStart < size; pageStart += kPayloadBytes) {
        if (pageStart < entry.size() && !replacesWholePage(list, pageStart)) {
            const FlatPageAddress old = entry.firstPage().advancedBy(pageStart / kPayloadBytes);
            RETURN_IF_FAILED(flatLoadDataPage(old, page));
        } else {
            flatClearDataPage(page);
        }
        mergeIntoPage(list, pageStart, page);
        RETURN_IF_FAILED(flatStoreDataPage(next, page));
        flatNextAddress(next);
    }

    entry.setFirstPage(copy);
    entry.setSize(size);
    return Result::Ok;
}

Result flatRelocateEntryBuffer(FlatDirEntry& entry, std::uint32_t position, ConstBytes data,
                               FlatPageAddress& next) {
    CKPCErrorManager::require(position <= entry.size());
    CKDataChunk chunk(data.data(), position, data.size());
    return flatRelocateEntry(entry, {&chunk, 1}, next);
}

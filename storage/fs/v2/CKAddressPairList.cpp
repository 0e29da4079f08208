/*
 * Finds a pair in chunk index / 32 % 32 at index % 32, so 1030 is pair 6 of chunk 0, and allocates
 * that chunk even for a read.
 */
#include "fs/v2/CKAddressPairList.h"

#include <algorithm>

namespace VTR {

CKAddressPair& CKAddressPairList::pairAt(std::uint16_t index) {
    auto& chunk = chunks_[index / CKAddressPairChunk::kPairs % kChunks];
    if (!chunk) chunk = std::make_unique<CKAddressPairChunk>();
    return chunk->pairAt(index);
}

bool CKAddressPairList::isEmpty() const {
    return std::ranges::all_of(chunks_, [](const auto& chunk) { return chunk == nullptr; });
}

void CKAddressPairList::clear() {
    for (auto& chunk : chunks_) chunk.reset();
}

}  // namespace VTR

#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace VTR {

struct CKAddressPair {
    static constexpr std::uint16_t kEmpty = 0xFFFF;

    std::uint16_t first = kEmpty;
    std::uint16_t second = kEmpty;
};

class CKAddressPairChunk {
public:
    static constexpr unsigned kPairs = 32;

    CKAddressPair& pairAt(std::uint16_t index) { return pairs_[index % kPairs]; }

private:
    std::array<CKAddressPair, kPairs> pairs_;
};

// 1024 pairs that take memory only in the chunks that have been asked for. Indexes wrap around.
class CKAddressPairList {
public:
    CKAddressPair& pairAt(std::uint16_t index);

    // No chunk is allocated.
    bool isEmpty() const;
    void clear();

private:
    static constexpr unsigned kChunks = 32;

    std::array<std::unique_ptr<CKAddressPairChunk>, kChunks> chunks_;
};

}  // namespace VTR

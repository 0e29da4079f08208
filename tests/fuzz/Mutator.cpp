#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// A new kind of damage takes several new choices at once, which changing a byte at a time seldom
// finds. So every other mutation draws a run's first choices anew. Input takes those from the end.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned seed) {
    constexpr std::size_t kFirstChoices = 40;
    std::mt19937 random(seed);
    if (random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);

    const std::size_t drawn = std::min(kFirstChoices, maxSize);
    size = std::max(size, drawn);
    std::generate_n(data + size - drawn, drawn, std::ref(random));
    return size;
}

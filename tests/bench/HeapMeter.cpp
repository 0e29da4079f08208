#include "bench/HeapMeter.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

std::size_t held = 0;
std::size_t peak = 0;

}  // namespace

// The standard library builds the array forms and the nothrow forms on these.

void* operator new(std::size_t bytes) {
    void* const block = std::malloc(std::max<std::size_t>(bytes, 1));
    if (block == nullptr) throw std::bad_alloc();
    held += malloc_usable_size(block);
    peak = std::max(peak, held);
    return block;
}

void operator delete(void* block) noexcept {
    held -= malloc_usable_size(block);
    std::free(block);
}

void operator delete(void* block, std::size_t /*bytes*/) noexcept {
    operator delete(block);
}

namespace bench {

HeapMeter::HeapMeter() : heldAtStart_(held) {
    restartPeak();
}

std::size_t HeapMeter::peakBytes() const {
    return peak - heldAtStart_;
}

void HeapMeter::restartPeak() {
    peak = held;
}

}  // namespace bench

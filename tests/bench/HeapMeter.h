#pragma once

#include <cstddef>

namespace bench {

// Watches everything that the process gets from operator new, each block at the size that the
// allocator really gave it. One meter at a time.
class HeapMeter {
public:
    HeapMeter();

    // The most that was held at once beyond what was held at construction.
    std::size_t peakBytes() const;
    void restartPeak();

private:
    std::size_t heldAtStart_;
};

}  // namespace bench

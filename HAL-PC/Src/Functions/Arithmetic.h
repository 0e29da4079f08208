#pragma once

#include <concepts>
#include <cstdint>

// How many groups of `size` hold `count` items. Exact up to the largest count.
constexpr auto divideRoundingUp(std::unsigned_integral auto count, std::uint32_t size) {
    return count / size + (count % size != 0 ? 1 : 0);
}

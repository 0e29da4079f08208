#pragma once

#include <cstdint>

// How many groups of `size` hold `count` items. Exact up to the largest count.
constexpr std::uint32_t divideRoundingUp(std::uint32_t count, std::uint32_t size) {
    return count / size + (count % size != 0 ? 1 : 0);
}

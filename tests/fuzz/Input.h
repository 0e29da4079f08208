#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace fuzz {

// The fuzzer's bytes as a series of choices. Once they are used up, every choice is the lowest.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    bool hasMore() { return bytes_.remaining_bytes() > 0; }
    std::uint32_t upTo(std::uint32_t most) { return bytes_.ConsumeIntegralInRange(0U, most); }
    bool oneIn(std::uint32_t cases) { return upTo(cases - 1) == cases - 1; }

    template <typename Choices>
    auto& pick(Choices& choices) {
        return *std::next(std::begin(choices), upTo(std::size(choices) - 1));
    }

    // Arbitrary characters mixed with whole words, which chance alone would take long to spell.
    template <typename Text, typename Words>
    Text text(const Words& words) {
        Text text;
        for (std::uint32_t pieces = upTo(kMostPieces); pieces > 0; --pieces) {
            if (oneIn(4)) {
                text += bytes_.ConsumeIntegral<typename Text::value_type>();
            } else {
                text += pick(words);
            }
        }
        return text;
    }

private:
    static constexpr std::uint32_t kMostPieces = 15;

    FuzzedDataProvider bytes_;
};

// Ends the run as a finding when a promise is broken.
inline void expect(bool kept, const char* promise) {
    if (kept) return;
    std::fprintf(stderr, "Broken promise: %s\n", promise);
    std::abort();
}

// For a call that may answer anything, as long as it answers.
template <typename Answer>
void tolerate(const Answer& /*answer*/) {}

}  // namespace fuzz

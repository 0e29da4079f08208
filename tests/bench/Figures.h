#pragma once

#include <string>

// The figures that the benchmarks measure, gathered to be printed beside their targets.
namespace bench {

struct Target {
    enum class Kind { None, Exactly, AtMost, Under };

    bool isMetBy(double value) const;

    Kind kind = Kind::None;
    double limit = 0;
};

constexpr Target exactly(double limit) {
    return {Target::Kind::Exactly, limit};
}
constexpr Target atMost(double limit) {
    return {Target::Kind::AtMost, limit};
}
constexpr Target under(double limit) {
    return {Target::Kind::Under, limit};
}

// A figure without a target is only printed.
void record(const std::string& work, const std::string& unit, double value, Target target = {});

// False when a target was missed, or nothing was measured.
bool printFigures();

// Ends the program unless it holds: the cost of work that went wrong means nothing.
void insist(bool holds, const char* expectation);

}  // namespace bench

#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <limits>

namespace bench {

// The processor time that the work takes, in the kernel too. Waiting for a turn does not count.
double secondsOf(const auto& work) {
    const auto now = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return time.tv_sec + time.tv_nsec * 1e-9;
    };
    const double start = now();
    work();
    return now() - start;
}

// How many times longer a piece of work takes than its yardstick. Each answers its own seconds.
// They take turns, and the best round of each counts: a busy machine only ever adds time.
double timeRatio(benchmark::State& state, const auto& work, const auto& yardstick) {
    double bestWork = std::numeric_limits<double>::infinity();
    double bestYardstick = bestWork;
    for ([[maybe_unused]] auto round : state) {
        bestYardstick = std::min(bestYardstick, yardstick());
        const double seconds = work();
        bestWork = std::min(bestWork, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["best_ms"] = bestWork * 1e3;
    state.counters["yardstick_ms"] = bestYardstick * 1e3;
    return bestWork / bestYardstick;
}

}  // namespace bench

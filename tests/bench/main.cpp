#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/Figures.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::SetDefaultTimeUnit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return bench::printFigures() ? EXIT_SUCCESS : EXIT_FAILURE;
}

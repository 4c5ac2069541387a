// The benchmark program: Google Benchmark's usual flags, then plummet's times over the other
// libraries' for equal work.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

#include "bench/ratio_reporter.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colours only on a terminal, so that the output can be kept in a file.
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                 : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios(stdout);
    benchmark::Shutdown();
    return 0;
}

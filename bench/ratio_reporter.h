// A console reporter that also keeps each benchmark's time, so that plummet's time for a piece
// of work can be printed over another library's time for the same work.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override;
    // For every "WORK/plummet" with a "WORK/OTHER" beside it: both times and their ratio.
    void print_ratios(std::FILE* out) const;

  private:
    // Real time per iteration in nanoseconds: the median of repetitions, else the single run.
    std::map<std::string, double> time_ns_;
    std::map<std::string, bool> from_median_;
};

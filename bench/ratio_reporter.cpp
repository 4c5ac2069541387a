// Keeps the times as they are reported and prints plummet's over the other library's.
#include "bench/ratio_reporter.h"

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const std::string& name = run.run_name.function_name;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median) continue;
        // Once a median is stored, a single run no longer replaces it; without one, the latest
        // single run stands.
        if (!median && from_median_[name]) continue;
        // The adjusted time is in the run's own unit, so it goes through seconds: 2.5 us / 1e6 *
        // 1e9 = 2500 ns.
        const double ns =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        time_ns_[name] = ns;
        from_median_[name] = median;
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::print_ratios(std::FILE* out) const {
    constexpr std::string_view kOurs = "/plummet";
    bool header = false;
    for (const auto& [name, ours_ns] : time_ns_) {
        // The length test drops a name that is nothing but the suffix, which would leave the work
        // empty.
        if (name.size() <= kOurs.size() || !name.ends_with(kOurs)) continue;
        const std::string work = name.substr(0, name.size() - kOurs.size());
        for (const auto& [other, theirs_ns] : time_ns_) {
            // The added slash keeps "circle_r30" from pairing with a name such as
            // "circle_r300/other".
            if (other == name || !other.starts_with(work + "/")) continue;
            // The header waits for the first pair, so without pairs nothing is printed.
            if (!header) {
                std::fprintf(out, "\n%-16s %14s %14s  %-14s %s\n", "work", "plummet ns", "other ns",
                             "other", "plummet / other");
                header = true;
            }
            std::fprintf(out, "%-16s %14.1f %14.1f  %-14s %.3f\n", work.c_str(), ours_ns, theirs_ns,
                         other.substr(work.size() + 1).c_str(), ours_ns / theirs_ns);
        }
    }
}

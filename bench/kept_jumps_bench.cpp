// Benchmarks of the kept jumps: the end screen's tally of a full replays folder (100 recordings,
// the most the program keeps), read afresh as the window reads it after every run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/end_texts.h"
#include "app/kept_jumps.h"
#include "app/replays.h"

namespace {

// A replays folder of kReplaysKept recordings named as the program names them, for the length
// of a benchmark.
class FullReplaysFolder {
  public:
    FullReplaysFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("plummet-bench-replays-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
        for (int i = 0; i < kReplaysKept; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "2026-12-%02d_%02d-%02d-00_%s.txt", 10 + i / 10,
                          8 + i % 10, i % 60, i % 4 == 0 ? "landed" : "crashed");
            std::ofstream(path_ / name) << "start 12:00:00.00\nkey 16000 space\n";
        }
    }
    ~FullReplaysFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

void BM_EndScreenTally(benchmark::State& state) {
    const FullReplaysFolder folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(tally_text(kept_jumps_tally(list_kept_jumps(folder.path()))));
}
BENCHMARK(BM_EndScreenTally)->Unit(benchmark::kMicrosecond);

}  // namespace

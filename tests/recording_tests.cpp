// The recording of a run written line by line to its files as the run takes it, and every
// failure named (the replays folder has replays_tests.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/recording.h"
#include "tests/temp_folder.h"
#include "tests/test_support.h"

namespace {

TEST(Recording, EveryLineIsInTheFileAsItIsTaken) {
    TempFolder folder;
    const std::filesystem::path path = folder.path / "run.txt";
    Recording recording;
    recording.add_file(std::fopen(path.string().c_str(), "wb"), path.string());
    recording.run_started({7, 5, 0, 3});
    const std::string head = recorded_by_line(recording_program()) + "start 07:05:00.03\n";
    EXPECT_EQ(read_all(path), head);
    recording.key_taken({4'338'512'731, key_input(ScanCode::space, ' ')});
    EXPECT_EQ(read_all(path), head + "key 4338.512731 space\n");
    // A file added later gets what was recorded before it.
    const std::filesystem::path later = folder.path / "later.txt";
    recording.add_file(std::fopen(later.string().c_str(), "wb"), later.string());
    recording.key_taken({5'000'000'000, key_input(ScanCode::q, 'a', kModAlt)});
    recording.finish();
    const std::string whole = head + "key 4338.512731 space\nkey 5000 alt+q\n";
    EXPECT_EQ(read_all(path), whole);
    EXPECT_EQ(read_all(later), whole);
    EXPECT_EQ(recording.error(), "");
    EXPECT_EQ(recording.script().keys.size(), 2u);
    EXPECT_EQ(hundredths_of_day(recording.script().start_time), hundredths_of_day({7, 5, 0, 3}));
}

#ifndef _WIN32  // Windows has no full device
TEST(Recording, AFileThatCannotTakeALineIsReported) {
    Recording recording;
    recording.add_file(std::fopen("/dev/full", "w"), "/dev/full");
    recording.run_started({12, 0, 0, 0});
    recording.finish();
    EXPECT_NE(recording.error().find("cannot write recording '/dev/full'"), std::string::npos)
        << recording.error();
}
#endif

}  // namespace

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/timing.h"
#include "tests/test_support.h"

namespace {

TEST(ProgramEndTest, EndClosesTheDisplayAndKeepsQueuedKeys) {
    HeadlessRun platform(
        {{12, 0, 0, 0}, {{0, key_input(ScanCode::space)}, {0, key_input(ScanCode::c, 'c')}}});
    bool reached_after_end = false;
    const RunResult result = run_headless(platform, [&] {
        set_screen_mode();
        fill_box(0, 0, 639, 349, 15);
        counted_pause(1);
        EXPECT_TRUE(platform.display_open());
        end_program();
        reached_after_end = true;
    });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(reached_after_end);
    EXPECT_FALSE(platform.display_open());
    EXPECT_EQ(key_queue_length(), 2);  // left for whatever runs next
    ASSERT_FALSE(result.waits.empty());
    EXPECT_EQ(result.waits.back().kind, WaitKind::end);
}

TEST(ProgramEndTest, MainProcedureFallingThroughEndsNormally) {
    HeadlessRun platform;
    const RunResult result = run_headless(platform, [] { set_screen_mode(); });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(platform.display_open());
}

TEST(ProgramEndTest, EveryWaitPresentsTheScreenFirst) {
    HeadlessRun platform;
    std::vector<ColorIndex> first_pixels;
    platform.platform.on_present = [&](const Frame& frame) {
        first_pixels.push_back(frame.pixels[0]);
        EXPECT_EQ(frame.rgb[0], 0x0000FFu);
    };
    run_headless(platform, [] {
        set_screen_mode();
        set_colors(7, 9);
        fill_box(0, 0, 0, 0, 4);
        counted_pause(10);
        fill_box(0, 0, 0, 0, 2);
        sleep_seconds(1);
    });
    EXPECT_EQ(first_pixels, (std::vector<ColorIndex>{4, 2}));
}

TEST(FatalErrorTest, ReportFormatAndExitStatus) {
    const std::regex report(
        "(Illegal function call|Overflow|Out of memory|Division by zero) in module PLUMMET  at "
        "address [0-9A-F]{4}:[0-9A-F]{4}\n");
    for (RunError error : {RunError::illegal_function_call, RunError::overflow,
                           RunError::out_of_memory, RunError::division_by_zero}) {
        HeadlessRun platform;
        testing::internal::CaptureStdout();
        const RunResult result = run_headless(platform, [&] {
            set_screen_mode();
            fatal_error(error);
        });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_TRUE(std::regex_match(out, report)) << out;
        EXPECT_NE(out.find(error_message(error)), std::string::npos);
        // Standard input is no terminal here: no key wait, nothing more written.
        EXPECT_EQ(out.find("Hit any key"), std::string::npos);
        EXPECT_FALSE(platform.display_open());
    }
}

TEST(FatalErrorTest, AddressNamesThePlace) {
    auto report_of = [](int which) {
        HeadlessRun platform;
        testing::internal::CaptureStdout();
        run_headless(platform, [&] {
            if (which == 0) fatal_error(RunError::overflow);
            fatal_error(RunError::overflow);
        });
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_NE(report_of(0), report_of(1));
}

TEST(FatalErrorTest, NoDisplayIsAnIllegalFunctionCall) {
    HeadlessRun platform({{12, 0, 0, 0}, {}, DisplayAvailable::no});
    bool drew = false;
    testing::internal::CaptureStdout();
    const RunResult result = run_headless(platform, [&] {
        set_screen_mode();
        drew = true;
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(drew);
    EXPECT_EQ(out.rfind("Illegal function call in module PLUMMET  at address ", 0), 0u) << out;
}

}  // namespace

// How a run ends: the normal end from inside the program or after its last statement, the
// screen presented at every wait, and the fatal error report with its exit status.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "runtime/timing.h"
#include "tests/checked_run.h"

namespace {

TEST(EndProgram, EndClosesTheDisplayAndKeepsQueuedKeys) {
    HeadlessRun platform(
        {{12, 0, 0, 0}, {{0, key_input(ScanCode::space)}, {0, key_input(ScanCode::c, 'c')}}});
    bool display_open_before_the_end = false;
    const CheckedRun run = run_checked(
        platform,
        [&] {
            set_screen_mode();
            fill_box(0, 0, 639, 349, 15);
            counted_pause(1);
            display_open_before_the_end = platform.display_open();
            end_program();
        },
        ExpectedEnd::program_ends);
    // run_checked has seen the end as the last wait and the display closed.
    EXPECT_TRUE(display_open_before_the_end);
    EXPECT_EQ(key_queue_length(), 2);  // left for whatever runs next
    ASSERT_EQ(run.waits.size(), 2u);
    EXPECT_EQ(run.waits[0].kind, WaitKind::pause);
}

TEST(EndProgram, MainProcedureFallingThroughEndsNormally) {
    // run_checked sees the body return, exit status 0, the end as the last wait and the
    // display closed; the end is the run's only wait.
    HeadlessRun platform;
    const CheckedRun run = run_checked(platform, [] { set_screen_mode(); });
    EXPECT_EQ(run.waits.size(), 1u);
}

TEST(EndProgram, EveryWaitPresentsTheScreenFirst) {
    HeadlessRun platform;
    std::vector<ColorIndex> first_pixels;
    std::vector<uint32_t> backgrounds;
    platform.platform.on_present = [&](const Frame& frame) {
        first_pixels.push_back(frame.pixels[0]);
        backgrounds.push_back(frame.rgb[0]);
    };
    run_checked(platform, [] {
        set_screen_mode();
        set_colors(7, 9);
        fill_box(0, 0, 0, 0, 4);
        counted_pause(10);
        fill_box(0, 0, 0, 0, 2);
        sleep_seconds(1);
    });
    EXPECT_EQ(first_pixels, (std::vector<ColorIndex>{4, 2}));
    EXPECT_EQ(backgrounds, (std::vector<uint32_t>{0x0000FF, 0x0000FF}));
}

TEST(FatalError, ReportFormatAndExitStatus) {
    const struct {
        RunError error;
        const char* message;
    } cases[] = {{RunError::illegal_function_call, "Illegal function call"},
                 {RunError::overflow, "Overflow"},
                 {RunError::out_of_memory, "Out of memory"},
                 {RunError::division_by_zero, "Division by zero"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        HeadlessRun platform;
        const CheckedRun run = run_checked(
            platform,
            [&] {
                set_screen_mode();
                fatal_error(c.error);
            },
            ExpectedEnd::fatal_error);
        // run_checked has seen exit status 1 and the display closed. Standard input is no
        // terminal here: no key wait, nothing more written.
        EXPECT_TRUE(std::regex_match(
            run.output, std::regex(std::string(c.message) +
                                   " in module PLUMMET  at address [0-9A-F]{4}:[0-9A-F]{4}\n")))
            << run.output;
    }
}

TEST(FatalError, AddressNamesThePlace) {
    auto report_of = [](int which) {
        HeadlessRun platform;
        return run_checked(
                   platform,
                   [&] {
                       if (which == 0) fatal_error(RunError::overflow);
                       fatal_error(RunError::overflow);
                   },
                   ExpectedEnd::fatal_error)
            .output;
    };
    EXPECT_NE(report_of(0), report_of(1));
}

}  // namespace

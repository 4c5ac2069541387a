/*
 * Runs a body headlessly with standard output captured, then judges the end from three facts
 * together: whether the body got past its last statement, the exit status and the captured text.
 * The checks are non-fatal, so one bad run can report several failures and its record still goes
 * back to the caller.
 */
#include "tests/checked_run.h"

#include <regex>

namespace {
const char* describe(ExpectedEnd end) {
    switch (end) {
        case ExpectedEnd::body_returns:
            return "a normal end after the body's last statement";
        case ExpectedEnd::program_ends:
            return "a normal end from inside the body";
        case ExpectedEnd::fatal_error:
            return "the fatal error report";
    }
    return "";
}
}  // namespace

testing::AssertionResult ended_as(ExpectedEnd expected, bool body_returned, int exit_status,
                                  const std::string& output) {
    // Static, so the pattern is compiled once. It must match the whole output: text before or
    // after the report line fails the run.
    static const std::regex report(
        "[A-Za-z ]+ in module PLUMMET  at address [0-9A-F]{4}:[0-9A-F]{4}\n");
    const bool error = expected == ExpectedEnd::fatal_error;
    // Exit status 1 after the report, 0 otherwise.
    const bool as_expected = body_returned == (expected == ExpectedEnd::body_returns) &&
                             exit_status == (error ? 1 : 0) &&
                             (error ? std::regex_match(output, report) : output.empty());
    if (as_expected) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "expected " << describe(expected) << ", but the run ended with exit status "
           << exit_status << (body_returned ? " after" : " before")
           << " the body's last statement; standard output: \"" << output << "\"";
}

CheckedRun run_checked(HeadlessRun& platform, std::function<void()> body, ExpectedEnd expected,
                       std::function<void(const WaitRecord&)> on_wait, RunObserver* observer) {
    bool body_returned = false;
    testing::internal::CaptureStdout();
    const RunResult result = run_headless(
        platform,
        [&] {
            // If the program ends inside the body, the next statement is skipped and the flag
            // stays false.
            body();
            body_returned = true;
        },
        std::move(on_wait), observer);
    // Taking the text also ends the capture, so this comes after the run and before the checks,
    // whose failure messages then reach the real output.
    CheckedRun run{result.exit_status, result.waits, testing::internal::GetCapturedStdout()};
    EXPECT_TRUE(ended_as(expected, body_returned, run.exit_status, run.output));
    // The empty test comes first because back() on an empty vector is undefined.
    EXPECT_TRUE(!run.waits.empty() && run.waits.back().kind == WaitKind::end)
        << "the run's last wait is not its end";
    EXPECT_FALSE(platform.display_open()) << "the run left the display open";
    return run;
}

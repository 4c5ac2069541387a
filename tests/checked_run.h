// Runs of the program under GoogleTest that fail the test when the program ends in another way
// than the test expects. Checks inside a run that ended early are skipped without a sign, so
// every run a test makes goes through here and its end is checked first.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

enum class ExpectedEnd : uint8_t {
    body_returns,  // the body runs to its last statement, then the program ends normally
    program_ends,  // the program ends normally from inside the body (end_program, a quit)
    fatal_error,   // the fatal error report ends the program with exit status 1
};

struct CheckedRun {
    int exit_status = 0;
    std::vector<WaitRecord> waits;
    std::string output;  // what the run wrote to standard output
};

// Runs body as the program's main procedure on the platform (on_wait sees every wait) and adds
// a failure to the current test unless the run ended as expected: with the expected exit
// status, the report on standard output after an error and nothing there otherwise, the end
// as its last wait and the display closed.
// The observer, when given, follows the run too (a capture, a GIF export).
CheckedRun run_checked(HeadlessRun& platform, std::function<void()> body,
                       ExpectedEnd expected = ExpectedEnd::body_returns,
                       std::function<void(const WaitRecord&)> on_wait = {},
                       RunObserver* observer = nullptr);

// The same judgement for a run made another way (with capture, say): whether a run whose body
// did or did not return, with this exit status and output, ended as expected.
testing::AssertionResult ended_as(ExpectedEnd expected, bool body_returned, int exit_status,
                                  const std::string& output);

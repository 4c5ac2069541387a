// The ways a run ends: the program's normal end, quit, and the fatal error report. Each unwinds
// by a ProgramEnd from deep inside a service back to run_program (runtime/program.h), which
// writes the report, closes the display or leaves it to the front end, and gives the exit status.
#pragma once

#include <cstdint>

// Run-time errors and their numbers.
enum class RunError : uint8_t {
    illegal_function_call = 5,
    overflow = 6,
    out_of_memory = 7,
    division_by_zero = 11,
};

// How a run ended: the program's normal end, the fatal error report, quit (the window closed,
// the process told to stop, or a script with no key left for a wait that only a key ends), or
// stopped by the player for the front end (Esc during a replay, a file dropped on the window).
enum class RunEnd : uint8_t { normal, error, quit, stopped };

// Exit status after a normal end, and after the fatal error report.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitAfterError = 1;

// Carries the program's end back to run_program; for the fatal error report, the error and the
// place it arose.
struct ProgramEnd {
    RunEnd end = RunEnd::normal;
    RunError error = RunError::illegal_function_call;
    const char* file = "";
    unsigned line = 0;
};

[[noreturn]] void end_program();
// Ends the run at once because the platform reported quit.
[[noreturn]] void quit_program();
// Ends the run at once for the front end, which keeps the display.
[[noreturn]] void stop_program();
// Ends the program with the fatal error report, whose first line reads, e.g., "Overflow in module
// PLUMMET  at address 0001:002A": the address is a four-digit code of the source file and the
// line, in hexadecimal. The defaults name the caller's place (the builtins behind
// std::source_location, which clang 14 with libstdc++ does not provide).
[[noreturn]] void fatal_error(RunError error, const char* file = __builtin_FILE(),
                              unsigned line = __builtin_LINE());

// The error's message, e.g. "Overflow"; "Unprintable error" for a number without one.
char const* error_message(RunError error);

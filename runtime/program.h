// How a run begins and ends: the services are set up on a platform around the game's main
// procedure, and end_program or the fatal error report ends it. Ending unwinds back to
// run_program, which closes the display and gives the exit status.
#pragma once

#include <cstdint>
#include <functional>

class Platform;
class RunObserver;

// Run-time errors and their numbers.
enum class RunError : uint8_t {
    illegal_function_call = 5,
    overflow = 6,
    out_of_memory = 7,
    division_by_zero = 11,
};

// Exit status after a normal end, and after the fatal error report.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitAfterError = 1;

// Carries the program's end from deep inside a service back to run_program.
struct ProgramEnd {
    int exit_status = kExitNormal;
};

// Sets up the services on the platform, runs game_main until the program ends and returns the
// exit status. The display is closed on every way out. The observer, when given, sees every
// shown frame of this run.
int run_program(Platform& platform, const std::function<void()>& game_main,
                RunObserver* observer = nullptr);

// The platform of the running program.
Platform& current_platform();
// The platform's monotonic time at the program's start, in nanoseconds.
int64_t run_start_ns();
// Opens the display once; false when there is none.
bool ensure_display_open();
// Shows the current screen; called at the start of every wait.
void present_screen();

[[noreturn]] void end_program();
// Writes the fatal error report and ends the program. The defaults name the caller's place
// (the builtins behind std::source_location, which clang 14 with libstdc++ does not provide).
[[noreturn]] void fatal_error(RunError error, const char* file = __builtin_FILE(),
                              unsigned line = __builtin_LINE());

// The report's first line, e.g. "Overflow in module PLUMMET  at address 0001:002A".
// The address is a four-digit code of the source file and the line, in hexadecimal.
char const* error_message(RunError error);

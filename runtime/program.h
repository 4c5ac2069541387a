// How a run begins and ends: the services are set up on a platform around the game's main
// procedure, and end_program or the fatal error report ends it. Ending unwinds back to
// run_program, which closes the display (or leaves it to the front end) and gives the exit
// status.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/run_observer.h"

class Platform;
struct RunScript;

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
    RunEnd end = RunEnd::normal;
};

// What becomes of the display at the program's normal end: closed (the start-up state), or kept
// showing the run's last screen for a front end that takes over after the run. The display is
// closed after the fatal error report and on quit either way.
enum class DisplayAtEnd : uint8_t { close, keep };

struct RunSetup {
    RunObserver* observer = nullptr;    // sees the run's frames and keys
    const RunScript* script = nullptr;  // the keys and time of day; else the platform's
    DisplayAtEnd display_at_end = DisplayAtEnd::close;
};

// Sets up the services on the platform, runs game_main until the program ends and returns the
// exit status.
int run_program(Platform& platform, const std::function<void()>& game_main, const RunSetup& setup);
int run_program(Platform& platform, const std::function<void()>& game_main,
                RunObserver* observer = nullptr);

// The platform of the running program.
Platform& current_platform();
// Opens the display once; false when there is none.
bool ensure_display_open();
// Shows the current screen; called at the start of every wait.
void present_screen();

[[noreturn]] void end_program();
// Ends the run at once because the platform reported quit.
[[noreturn]] void quit_program();
// Writes the fatal error report and ends the program. The defaults name the caller's place
// (the builtins behind std::source_location, which clang 14 with libstdc++ does not provide).
[[noreturn]] void fatal_error(RunError error, const char* file = __builtin_FILE(),
                              unsigned line = __builtin_LINE());

// The report's first line, e.g. "Overflow in module PLUMMET  at address 0001:002A".
// The address is a four-digit code of the source file and the line, in hexadecimal.
char const* error_message(RunError error);

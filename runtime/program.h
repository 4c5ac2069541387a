// How a run begins and ends: the services are set up on a platform around the game's main
// procedure, and end_program, quit or the fatal error report (runtime/program_end.h) ends it.
// Ending unwinds back to run_program, which writes the report, closes the display (or leaves it
// to the front end) and gives the exit status.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/program_end.h"
#include "runtime/run_observer.h"
#include "runtime/screen.h"
#include "runtime/timeline.h"

class Platform;

// What becomes of the display at the program's normal end: closed (the start-up state), or kept
// showing the run's last screen for a front end that takes over after the run. The display is
// closed after the fatal error report and on quit either way.
enum class DisplayAtEnd : uint8_t { close, keep };

struct RunSetup {
    RunObserver* observer = nullptr;    // sees the run's frames and keys
    const RunScript* script = nullptr;  // the keys and time of day; else the platform's
    DisplayAtEnd display_at_end = DisplayAtEnd::close;
    EscapeInReplay escape = EscapeInReplay::ignored;  // what Esc does to a scripted run
    Drawing drawing = Drawing::every_call;            // when_read: the frames are not looked at
};

// Sets up the services on the platform, runs game_main until the program ends and returns the
// exit status.
int run_program(Platform& platform, const std::function<void()>& game_main, const RunSetup& setup);
int run_program(Platform& platform, const std::function<void()>& game_main,
                RunObserver* observer = nullptr);

#include "runtime/program.h"

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <new>
#include <string_view>
#include <thread>

#include "runtime/display.h"
#include "runtime/keyboard.h"
#include "runtime/random.h"
#include "runtime/screen.h"
#include "runtime/timeline.h"

namespace {

// A 16-bit code of the source file, so that the address names the place of the error.
uint16_t file_code(std::string_view file) {
    uint32_t hash = 2166136261u;
    for (char c : file)
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    return static_cast<uint16_t>(hash ^ (hash >> 16));
}

// Waits for one key press on the terminal, not echoed, after discarding what was typed before.
#ifdef _WIN32
void wait_for_terminal_key() {
    while (_kbhit())
        _getch();
    _getch();
}

bool on_terminal() {
    return _isatty(_fileno(stdin)) && _isatty(_fileno(stdout));
}
#else
void wait_for_terminal_key() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    tcflush(STDIN_FILENO, TCIFLUSH);
    char key = 0;
    [[maybe_unused]] const ssize_t got = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool on_terminal() {
    // A browser page has no terminal to press a key in, though its standard streams claim to be.
#ifndef __EMSCRIPTEN__
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
#else
    return false;
#endif
}
#endif

void write_fatal_report(RunError error, const char* file, unsigned line) {
    std::printf("%s in module PLUMMET  at address %04X:%04X\n", error_message(error),
                static_cast<unsigned>(file_code(file)), line & 0xFFFFu);
    std::fflush(stdout);
    if (on_terminal()) {
        std::printf("\nHit any key to return to system");
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        discard_queued_keys();
        wait_for_terminal_key();
        std::printf("\n");
        std::fflush(stdout);
    }
}

// Everything that ending takes once the program has unwound: the fatal error report, the
// observer's last frame, the display closed or kept; returns the exit status.
int finish_program(const ProgramEnd& end, DisplayAtEnd display_at_end) {
    if (end.end == RunEnd::error) write_fatal_report(end.error, end.file, end.line);
    notify_wait(WaitKind::end, 0);
    const bool for_front_end = end.end == RunEnd::normal || end.end == RunEnd::stopped;
    if (for_front_end && display_at_end == DisplayAtEnd::keep) {
        show_frame(current_frame());  // the front end takes the display over from here
    } else {
        close_display_once();  // the start-up display state: nothing of the picture stays
    }
    // Exit status 1, not 0: a run that ended in an error must not report success.
    return end.end == RunEnd::error ? kExitAfterError : kExitNormal;
}

}  // namespace

int run_program(Platform& platform, const std::function<void()>& game_main, const RunSetup& setup) {
    attach_display(platform);
    reset_screen_state();
    set_drawing(setup.drawing);
    reset_key_queue();
    reset_random_state();
    start_timeline(platform, setup.script, setup.observer, setup.escape);
    if (setup.observer != nullptr) setup.observer->run_started(run_start_time());

    int exit_status = kExitNormal;
    RunEnd run_end = RunEnd::normal;
    try {
        game_main();
        end_program();  // the main program's text ends in the normal end
    } catch (const ProgramEnd& end) {
        run_end = end.end;
        exit_status = finish_program(end, setup.display_at_end);
    } catch (const std::bad_alloc&) {
        write_fatal_report(RunError::out_of_memory, __FILE__, __LINE__);
        close_display_once();
        run_end = RunEnd::error;
        exit_status = kExitAfterError;
    }
    stop_timeline();
    if (setup.observer != nullptr) setup.observer->run_ended(run_end);
    detach_display();
    return exit_status;
}

int run_program(Platform& platform, const std::function<void()>& game_main, RunObserver* observer) {
    return run_program(platform, game_main, RunSetup{observer});
}

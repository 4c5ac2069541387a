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

#include "runtime/keyboard.h"
#include "runtime/platform.h"
#include "runtime/random.h"
#include "runtime/run_observer.h"
#include "runtime/screen.h"
#include "runtime/timeline.h"

namespace {

struct RunState {
    Platform* platform = nullptr;
    bool display_open = false;
    RunObserver* observer = nullptr;
    DisplayAtEnd display_at_end = DisplayAtEnd::close;
};
RunState g_run;

void close_display() {
    if (!g_run.display_open) return;
    g_run.display_open = false;
    g_run.platform->close_display();
}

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

}  // namespace

int run_program(Platform& platform, const std::function<void()>& game_main, const RunSetup& setup) {
    g_run.platform = &platform;
    g_run.display_open = false;
    g_run.observer = setup.observer;
    g_run.display_at_end = setup.display_at_end;
    reset_screen_state();
    reset_key_queue();
    reset_random_state();
    start_timeline(platform, setup.script, setup.observer);
    if (setup.observer != nullptr) setup.observer->run_started(run_start_time());

    ProgramEnd result;
    try {
        game_main();
        end_program();  // the main program's text ends in the normal end
    } catch (const ProgramEnd& end) {
        result = end;
    } catch (const std::bad_alloc&) {
        write_fatal_report(RunError::out_of_memory, __FILE__, __LINE__);
        result = {kExitAfterError, RunEnd::error};
    }
    if (result.end != RunEnd::normal || g_run.display_at_end == DisplayAtEnd::close)
        close_display();
    stop_timeline();
    if (setup.observer != nullptr) setup.observer->run_ended(result.end);
    g_run = {};
    return result.exit_status;
}

int run_program(Platform& platform, const std::function<void()>& game_main, RunObserver* observer) {
    return run_program(platform, game_main, RunSetup{observer});
}

Platform& current_platform() {
    return *g_run.platform;
}

bool ensure_display_open() {
    if (!g_run.display_open) g_run.display_open = g_run.platform->open_display();
    return g_run.display_open;
}

void present_screen() {
    if (g_run.display_open) g_run.platform->present(current_frame());
}

void notify_wait(WaitKind kind, double count) {
    if (g_run.observer == nullptr) return;
    g_run.observer->wait_started({kind, count, virtual_now_ns()});
}

void end_program() {
    notify_wait(WaitKind::end, 0);
    if (g_run.display_at_end == DisplayAtEnd::keep) {
        present_screen();  // the front end takes the display over from here
    } else {
        close_display();  // the start-up display state: nothing of the picture stays
    }
    throw ProgramEnd{kExitNormal, RunEnd::normal};
}

void quit_program() {
    notify_wait(WaitKind::end, 0);
    close_display();
    throw ProgramEnd{kExitNormal, RunEnd::quit};
}

void fatal_error(RunError error, const char* file, unsigned line) {
    write_fatal_report(error, file, line);
    notify_wait(WaitKind::end, 0);
    close_display();
    // Exit status 1, not 0: a run that ended in an error must not report success.
    throw ProgramEnd{kExitAfterError, RunEnd::error};
}

char const* error_message(RunError error) {
    switch (error) {
        case RunError::illegal_function_call:
            return "Illegal function call";
        case RunError::overflow:
            return "Overflow";
        case RunError::out_of_memory:
            return "Out of memory";
        case RunError::division_by_zero:
            return "Division by zero";
    }
    return "Unprintable error";
}

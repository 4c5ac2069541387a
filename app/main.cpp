// The program's entry: the game in its window (run after run, or once), a replay watched in it,
// or a scripted headless run; with frame capture, recording and GIF export.
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/command.h"
#include "message/report.h"
#include "app/command_line.h"
#include "app/window.h"
#include "runtime/program.h"

#ifndef PLUMMET_VERSION
#define PLUMMET_VERSION "unknown"
#endif

namespace {

// Puts /dev/null on standard input, output or error when the program was started with one of
// them closed. Otherwise the next file or socket opened takes its number, and writing the
// fatal error report to "standard output" would go into it: into the X server's connection,
// which then stalls the program with its window open, or into a capture's frames.csv.
// Windows never gives those numbers to other files; a stream started without a handle is given
// the NUL device, so that writing to it goes nowhere rather than failing.
void fill_closed_standard_streams() {
#ifdef _WIN32
    constexpr intptr_t kNoHandle = -2;  // what the C runtime holds for a stream without one
    struct Stream {
        std::FILE* file;
        const char* mode;
    };
    for (const Stream& stream : {Stream{stdin, "r"}, Stream{stdout, "w"}, Stream{stderr, "w"}}) {
        const int fd = _fileno(stream.file);
        const intptr_t handle = fd < 0 ? kNoHandle : _get_osfhandle(fd);
        if (handle != kNoHandle && handle != -1) continue;
        [[maybe_unused]] std::FILE* reopened = std::freopen("NUL", stream.mode, stream.file);
    }
#else
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number: fd, since those below it are open by now.
        [[maybe_unused]] const int opened = open("/dev/null", O_RDWR);
    }
#endif
}

#ifndef _WIN32
// A closed terminal (SIGHUP) ends the run as SIGTERM does: the window's backend takes that as a
// quit, the game ends with status 0 and the recording is named "quit"; before the window is
// open, both end the program at once.
extern "C" void hang_up_as_terminate(int) {
    raise(SIGTERM);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    fill_closed_standard_streams();
#ifndef _WIN32
    struct sigaction hang_up {};
    hang_up.sa_handler = hang_up_as_terminate;
    sigemptyset(&hang_up.sa_mask);
    sigaction(SIGHUP, &hang_up, nullptr);
#endif
    try {
#ifdef PLUMMET_GIF_EXPORT
        constexpr GifOption kGif = GifOption::offered;
#else
        constexpr GifOption kGif = GifOption::absent;
#endif
        const ParsedCommand parsed = parse_command_line(
            std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), kGif);
        if (!parsed.error.empty()) {
            std::fprintf(stderr, "plummet: %s\nTry 'plummet --help'.\n", parsed.error.c_str());
            return kExitUsage;
        }
        const Command& command = parsed.command;
        const WindowStart start =
            command.fullscreen ? WindowStart::fullscreen : WindowStart::windowed;
        return run_command(
            command, [start] { return make_window_platform(start); }, PLUMMET_VERSION);
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return kExitAfterError;  // the status of the run's own out-of-memory report
    }
}

// The program's entry: the game in its window (run after run, or once), a replay watched in it,
// or a scripted headless run; with frame capture, recording and GIF export.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/command_line.h"
#include "app/files/files.h"
#include "app/window.h"
#include "message/report.h"
#include "runtime/program.h"

#ifndef PLUMMET_VERSION
#define PLUMMET_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    files::set_up_process();
    try {
#ifdef PLUMMET_GIF_EXPORT
        constexpr GifOption kGif = GifOption::offered;
#else
        constexpr GifOption kGif = GifOption::absent;
#endif
        const ParsedCommand parsed = parse_command_line(
            std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), kGif);
        if (!parsed.error.empty()) {
            report_usage(parsed.error);
            return kExitUsage;
        }
        const Command& command = parsed.command;
        const WindowStart start{command.fullscreen ? StartShown::fullscreen : StartShown::windowed,
                                command.scale};
        return run_command(
            command, [start] { return make_window_platform(start); }, PLUMMET_VERSION);
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return kExitAfterError;  // the status of the run's own out-of-memory report
    }
}

#include "app/command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/capture.h"
#include "app/front_end.h"
#include "app/observers.h"
#include "app/outputs.h"
#include "app/recording.h"
#include "app/replays.h"
#ifdef PLUMMET_GIF_EXPORT  // giflib; the Windows build has none
#include "app/gif_export.h"
#endif
#include "game/descent.h"
#include "message/printable.h"
#include "platform/headless/headless_platform.h"
#include "runtime/program.h"
#include "script/script.h"
#include "script/script_file.h"

namespace {

// Reads and parses a script; on failure its one message is written and false returned.
bool load_script(const std::string& path, const char* what, RunScript& script) {
    ScriptFile file = read_script_file(path);
    const std::string shown = printable(path, kPrintablePathChars);
    if (!file.cannot_read.empty()) {
        report(std::string("cannot read ") + what + " '" + shown + "': " + file.cannot_read);
        return false;
    }
    if (const std::optional<ScriptError>& error = file.parsed.error) {
        if (error->line > 0) {
            report(shown + ":" + std::to_string(error->line) + ": " + error->message);
        } else {
            report(shown + ": " + error->message);
        }
        return false;
    }
    script = std::move(file.parsed.script);
    return true;
}

// Writes --help's or --version's text; a standard output that cannot take it is an error.
int write_out(const std::string& text, const char* what) {
    errno = 0;
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    if (written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return kExitNormal;
    report(std::string("cannot write ") + what + ": " + std::strerror(errno != 0 ? errno : EIO));
    return kExitUsage;
}

int run_headless(const Command& command, const RunScript& script) {
    HeadlessPlatform platform;
    Observers observers;
    Recording recording;
    std::optional<RecordFile> record;
    if (!command.record.empty()) {
        // First: a recording that cannot take its first line ends the run before anything else
        // is written.
        record.emplace(command.record, recording);
        observers.add(&*record);
    }
    std::optional<FrameCapture> capture;
    if (!command.capture.empty()) {
        capture.emplace(command.capture);
        observers.add(static_cast<RunObserver*>(&*capture));
        observers.add(static_cast<PlayObserver*>(&*capture));
    }
#ifdef PLUMMET_GIF_EXPORT
    std::optional<GifExport> gif;
    if (!command.gif.empty()) {
        gif.emplace(command.gif);
        if (!gif->error().empty()) {
            report(gif->error());
            return kExitUsage;
        }
        observers.add(&*gif);
    }
#endif
    if (record) observers.add(&recording);
    const int status = run_program(
        platform, [&observers] { play_plummet(&observers); }, RunSetup{&observers, &script});
    recording.finish();
    std::string error = record ? record->finish() : "";
    const bool run_refused = record && record->ended_run();
    if (capture) {
        capture->finish();
        if (error.empty()) error = capture->error();
    }
#ifdef PLUMMET_GIF_EXPORT
    if (gif) {
        if (run_refused) {
            gif->discard();
        } else {
            gif->finish();
            if (error.empty()) error = gif->error();
        }
    }
#endif
    if (!error.empty()) {
        report(error);
        return kExitUsage;
    }
    return status;
}

}  // namespace

void report(const std::string& message) {
    std::fprintf(stderr, "plummet: %s\n", message.c_str());
}

int run_command(const Command& command, const WindowMaker& make_window, const char* version_text) {
    switch (command.kind) {
        case CommandKind::help:
#ifdef PLUMMET_GIF_EXPORT
            return write_out(help_text(GifOption::offered), "the help");
#else
            return write_out(help_text(GifOption::absent), "the help");
#endif
        case CommandKind::version:
            return write_out(std::string("plummet ") + version_text + "\n", "the version");
        case CommandKind::window:
        case CommandKind::headless:
            break;
    }
    const bool headless = command.kind == CommandKind::headless;
    RunScript script;
    if (headless && !load_script(command.script, "script", script)) return kExitUsage;
    if (!command.replay.empty() && !load_script(command.replay, "replay", script))
        return kExitUsage;
    if (const std::string error = check_outputs(command); !error.empty()) {
        report(error);
        return kExitUsage;
    }
    if (headless) return run_headless(command, script);

    WindowSession session;
    session.once = command.once;
    if (!command.replay.empty()) session.replay = std::move(script);
    session.capture_folder = command.capture;
    session.record_path = command.record;
    std::string replays_error;
    session.replays_folder = replays_folder(replays_error);
    if (session.replays_folder.empty())
        report("the jumps are not kept as recordings: " + replays_error);
    const std::unique_ptr<Platform> window = make_window();
    return run_window_session(*window, std::move(session));
}

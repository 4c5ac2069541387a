#include "app/command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/files/files.h"
#include "app/kept_jumps.h"
#include "app/output_checks.h"
#include "app/replay_control.h"
#include "app/replays.h"
#include "app/run_outputs.h"
#include "app/verify.h"
#include "app/window_session.h"
#include "game/descent.h"
#include "message/printable.h"
#include "message/report.h"
#include "platform/headless/headless_platform.h"
#include "runtime/program.h"
#include "script/script.h"
#include "script/script_file.h"

namespace {

// Reads and parses a script; on failure its one message is written and false returned.
bool load_script(const std::string& path, const char* what, RunScript& script) {
    const std::string error = read_script(path, what, script);
    if (!error.empty()) report(error);
    return error.empty();
}

// Writes --help's or --version's text; a standard output that cannot take it is an error.
int write_out(const std::string& text, const char* what) {
    // A standard output closed at the start holds the null device, which would take it all.
    if (const int refused = files::descriptor_writable(fileno(stdout)); refused != 0) {
        report(std::string("cannot write ") + what + ": " + std::strerror(refused));
        return kExitUsage;
    }
    errno = 0;
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    if (written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return kExitNormal;
    report(std::string("cannot write ") + what + ": " + std::strerror(errno != 0 ? errno : EIO));
    return kExitUsage;
}

// The replays folder's path for --help and --replays, printable; without making it.
std::string shown_replays_folder() {
    std::string error;
    const std::string folder = replays_folder_path(error);
    return folder.empty() ? "no folder (" + error + ")" : printable(folder, kPrintablePathChars);
}

// The length of a kept jump's recording: as its last line gives it, or from a replay of one
// without; nothing for one that does not read.
std::optional<int64_t> recording_length_ns(const std::string& path) {
    ScriptFile file = read_script_file(path);
    if (!file.cannot_read.empty() || file.parsed.error) return std::nullopt;
    if (file.parsed.check.end) return file.parsed.check.end->end_ns;
    return replay_length_ns(file.parsed.script);
}

// --replays: the kept jumps, newest first, with the lengths of those that ended.
int list_replays() {
    std::string error;
    const std::string folder = replays_folder_path(error);
    if (folder.empty()) {
        report("no replays folder: " + error);
        return kExitUsage;
    }
    std::vector<ListedJump> listed;
    for (const KeptJump& jump : list_kept_jumps(folder)) {
        const bool ended = reached_the_ground(jump.name.outcome);
        listed.push_back(
            {jump, ended ? recording_length_ns(folder + "/" + jump.file_name) : std::nullopt});
    }
    return write_out(kept_jumps_listing(printable(folder, kPrintablePathChars), listed),
                     "the list");
}

// The path of the kept jump that --replay N names; empty, with the message written, when there
// is none.
std::string kept_replay_path(int number) {
    std::string error;
    const std::string folder = replays_folder_path(error);
    if (folder.empty()) {
        report("no kept jump to watch: " + error);
        return {};
    }
    const std::vector<KeptJump> jumps = list_kept_jumps(folder);
    const std::string shown = printable(folder, kPrintablePathChars);
    if (jumps.empty()) {
        report("no jump is kept yet in '" + shown + "'");
        return {};
    }
    if (number > static_cast<int>(jumps.size())) {
        report("there is no kept jump " + std::to_string(number) + ": '" + shown + "' keeps " +
               std::to_string(jumps.size()) + " (plummet --replays lists them)");
        return {};
    }
    return folder + "/" + jumps[static_cast<size_t>(number - 1)].file_name;
}

// --verify: a line for each recording on the standard output (or, for one that cannot be read,
// its message); 2 when one could not be read, else 1 when one plays differently.
int verify_files(const std::vector<std::string>& paths) {
    bool departs = false;
    bool unreadable = false;
    for (const std::string& path : paths) {
        ScriptFile file = read_script_file(path);
        const std::string shown = printable(path, kPrintablePathChars);
        if (!file.cannot_read.empty()) {
            report("cannot read recording " + quoted_path(path) + ": " + file.cannot_read);
            unreadable = true;
            continue;
        }
        if (const std::optional<ScriptError>& error = file.parsed.error) {
            report(script_error_text(shown, *error));
            unreadable = true;
            continue;
        }
        const Verification verification = verify_recording(file.parsed);
        departs = departs || verification.verdict == Verdict::departs;
        if (write_out(shown + ": " + verification.text + "\n", "the verdict") != kExitNormal)
            return kExitUsage;
    }
    return unreadable ? kExitUsage : departs ? kExitDeparts : kExitNormal;
}

}  // namespace

int run_scripted(Platform& platform, const RunScript& script, const OutputRequest& request) {
    RunOutputs outputs(RunKind::scripted, nullptr, InMemory::for_outputs);
    add_file_outputs(outputs, request);
    if (const std::string error = outputs.open(); !error.empty()) {
        report(error);
        return kExitUsage;
    }
    const RunReport run =
        outputs.play(platform, &script, DisplayAtEnd::close, EscapeInReplay::ignored);
    report_run(run);
    return run.status;
}

int run_command(const Command& command, const WindowMaker& make_window, const char* version_text) {
    switch (command.kind) {
        case CommandKind::help:
#ifdef PLUMMET_GIF_EXPORT
            return write_out(help_text(GifOption::offered, shown_replays_folder()), "the help");
#else
            return write_out(help_text(GifOption::absent, shown_replays_folder()), "the help");
#endif
        case CommandKind::version:
            return write_out(std::string("plummet ") + version_text + "\n", "the version");
        case CommandKind::list_replays:
            return list_replays();
        case CommandKind::verify:
            return verify_files(command.verify);
        case CommandKind::window:
        case CommandKind::headless:
            break;
    }
    const bool headless = command.kind == CommandKind::headless;
    RunScript script;
    if (headless && !load_script(command.script, "script", script)) return kExitUsage;
    std::string replay = command.replay;
    if (command.replay_kept > 0) {
        replay = kept_replay_path(command.replay_kept);
        if (replay.empty()) return kExitUsage;
    }
    if (!replay.empty() && !load_script(replay, "replay", script)) return kExitUsage;
    Command checked = command;
    checked.replay = replay;
    if (const std::string error = check_outputs(checked); !error.empty()) {
        report(error);
        return kExitUsage;
    }
    const OutputRequest request{command.record, command.capture, command.gif};
    if (headless) {
        // A signal ends the run with nothing half made left: no temporary file, no half capture.
        files::remove_on_signals();
        HeadlessPlatform platform;
        return run_scripted(platform, script, request);
    }

    SessionSetup session;
    session.once = command.once;
    if (!replay.empty()) {
        session.replay = std::move(script);
        session.replay_path = replay;
    }
    session.outputs = request;
    std::string replays_error;
    session.replays_folder = replays_folder(replays_error);
    if (session.replays_folder.empty())
        report("the jumps are not kept as recordings: " + replays_error);
    const std::unique_ptr<Platform> window = make_window();
    return run_window_session(*window, std::move(session));
}

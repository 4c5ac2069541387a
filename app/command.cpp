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
#include "script/recording_check.h"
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

// The last line of a file, read from its end alone: "" when it cannot be read or its last
// line is longer than a recording's last line can be.
std::string last_line_of(const std::string& path) {
    constexpr long kTailBytes = 512;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    std::string tail(static_cast<size_t>(kTailBytes), '\0');
    size_t read = 0;
    if (std::fseek(file, -kTailBytes, SEEK_END) != 0) std::rewind(file);  // a shorter file
    read = std::fread(tail.data(), 1, tail.size(), file);
    std::fclose(file);
    tail.resize(read);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r'))
        tail.pop_back();
    const size_t start = tail.find_last_of('\n');
    if (start == std::string::npos) return read < static_cast<size_t>(kTailBytes) ? tail : "";
    return tail.substr(start + 1);
}

// The length of a kept jump's recording as its last line gives it; nothing without one.
std::optional<int64_t> recorded_length_ns(const std::string& path) {
    const std::string line = last_line_of(path);
    if (!is_check_line(line)) return std::nullopt;
    RecordingCheck check;
    if (!take_check_line(line, false, check).empty() || !check.end) return std::nullopt;
    return check.end->end_ns;
}

// The same from a replay of one without (a recording of plummet 1.0.0); nothing for one that
// does not read.
std::optional<int64_t> replayed_length_ns(const std::string& path) {
    ScriptFile file = read_script_file(path);
    if (!file.cannot_read.empty() || file.parsed.error) return std::nullopt;
    if (file.parsed.check.end) return file.parsed.check.end->end_ns;
    return replay_length_ns(file.parsed.script);
}

// The kept jumps, or nothing with the message written: the folder that could not be read, with
// the reason (a missing folder keeps no jump yet).
std::optional<std::vector<KeptJump>> read_kept_jumps(const std::string& folder, const char* doing) {
    std::string error;
    std::vector<KeptJump> jumps = list_kept_jumps(folder, &error);
    if (error.empty()) return jumps;
    report(std::string(doing) + ": cannot read the replays folder " + quoted_path(folder) + ": " +
           error);
    return std::nullopt;
}

// The recordings without a last line replayed for their lengths: the newest ones, as many as the
// folder keeps; older ones show none, so that a folder of any size lists at once.
constexpr size_t kLengthsReplayed = 100;

// --replays: the kept jumps, newest first, with the lengths of those that ended.
int list_replays() {
    std::string error;
    const std::string folder = replays_folder_path(error);
    if (folder.empty()) {
        report("no replays folder: " + error);
        return kExitUsage;
    }
    const std::optional<std::vector<KeptJump>> jumps = read_kept_jumps(folder, "cannot list");
    if (!jumps) return kExitUsage;
    std::vector<ListedJump> listed;
    listed.reserve(jumps->size());
    for (const KeptJump& jump : *jumps) {
        std::optional<int64_t> length;
        if (reached_the_ground(jump.name.outcome)) {
            const std::string path = folder + "/" + jump.file_name;
            length = recorded_length_ns(path);
            if (!length && listed.size() < kLengthsReplayed) length = replayed_length_ns(path);
        }
        listed.push_back({jump, length});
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
    const std::optional<std::vector<KeptJump>> read =
        read_kept_jumps(folder, "no kept jump to watch");
    if (!read) return {};
    const std::vector<KeptJump>& jumps = *read;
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

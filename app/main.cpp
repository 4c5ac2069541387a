// The program's entry: the game in its window (run after run, or once), a replay watched in it,
// or a scripted headless run; with frame capture, recording and GIF export.
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/capture.h"
#include "app/front_end.h"
#include "app/observers.h"
#include "app/recording.h"
#include "app/window.h"
#ifdef PLUMMET_GIF_EXPORT  // giflib; the Windows build has none
#include "app/gif_export.h"
#endif
#include "game/descent.h"
#include "message/printable.h"
#include "platform/headless/headless_platform.h"
#include "runtime/program.h"
#include "script/script.h"
#include "script/script_file.h"

#ifndef PLUMMET_VERSION
#define PLUMMET_VERSION "unknown"
#endif

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kHelp =
    "Usage: plummet [--fullscreen] [--once] [--record FILE] [--capture DIR]\n"
    "       plummet --replay FILE [--fullscreen] [--once] [--capture DIR]\n"
#ifdef PLUMMET_GIF_EXPORT
    "       plummet --headless --script FILE [--capture DIR] [--gif FILE] [--record FILE]\n"
#else
    "       plummet --headless --script FILE [--capture DIR] [--record FILE]\n"
#endif
    "\n"
    "A parachute jump. Open your canopy in time, dodge what crosses the sky and land.\n"
    "When a jump ends, Space or Enter jumps again, R watches it again and Esc quits.\n"
    "Every jump is kept as a replay in the user's data folder (the last 100).\n"
    "\n"
    "Controls:\n"
    "  Space       open a canopy (you have two)\n"
    "  c           cut an open canopy away (lower case only: Shift+C, or c with\n"
    "              Caps Lock on, types C, which does nothing)\n"
    "  Left/Right  steer\n"
    "  Pause       hold the jump until the next key\n"
    "  Alt+Enter   full screen on or off\n"
    "\n"
    "Options:\n"
    "  --fullscreen     start in full screen\n"
    "  --once           end with the first run, as soon as it ends\n"
    "  --record FILE    write the first run's keys to FILE as a script\n"
    "  --replay FILE    watch the script's run in the window at its real pace\n"
    "  --headless       run without a window, on virtual time, as fast as possible\n"
    "  --script FILE    key-downs and the time of day for a headless run\n"
    "  --capture DIR    write every shown frame of the first run to DIR as PNG, and\n"
    "                   DIR/frames.csv\n"
#ifdef PLUMMET_GIF_EXPORT
    "  --gif FILE       write the headless run to FILE as a looping animated GIF\n"
#endif
    "  --help           show this help\n"
    "  --version        show the version\n";

struct Options {
    bool help = false;
    bool version = false;
    bool fullscreen = false;
    bool headless = false;
    bool once = false;
    std::string script;
    std::string replay;
    std::string record;
    std::string capture;
    std::string gif;
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "plummet: %s\nTry 'plummet --help'.\n", message.c_str());
    return kExitUsage;
}

// Fills options from the arguments; returns an error message, empty when they are good.
std::string parse_arguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--once") {
            options.once = true;
        } else if (arg == "--script") {
            if (!value(options.script)) return "--script needs a file";
        } else if (arg == "--replay") {
            if (!value(options.replay)) return "--replay needs a file";
        } else if (arg == "--record") {
            if (!value(options.record)) return "--record needs a file";
        } else if (arg == "--capture") {
            if (!value(options.capture)) return "--capture needs a folder";
        } else if (arg == "--gif") {
#ifndef PLUMMET_GIF_EXPORT
            return "--gif is not in this build (it has no giflib)";
#endif
            if (!value(options.gif)) return "--gif needs a file";
        } else {
            return "unknown option " + quote(arg, kPrintablePathChars);
        }
    }
    if (options.help || options.version) return {};
    if (options.headless && options.script.empty()) return "--headless needs --script FILE";
    if (!options.headless && !options.script.empty()) return "--script needs --headless";
    if (!options.headless && !options.gif.empty()) return "--gif needs --headless";
    if (options.headless && !options.replay.empty())
        return "--replay plays in the window; a headless run takes --script";
    if (options.headless && options.fullscreen)
        return "--fullscreen has no window to fill in --headless";
    if (options.headless && options.once) return "--once has no end screen to skip in --headless";
    return {};
}

#ifdef _WIN32
// Either slash separates folders; a drive ("C:") is not made.
constexpr const char* kFolderSeparators = "/\\";
bool is_drive(const std::string& part) {
    return part.size() == 2 && part[1] == ':';
}
int make_one_folder(const std::string& path) {
    return is_drive(path) ? 0 : _mkdir(path.c_str());
}
bool is_folder(const std::string& path) {
    struct _stat info {};
    return _stat(path.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
}
#else
constexpr const char* kFolderSeparators = "/";
int make_one_folder(const std::string& path) {
    return mkdir(path.c_str(), 0777);
}
bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
#endif

// Makes the folder and its parents; true when it exists afterwards.
bool make_folder(const std::string& path) {
    for (size_t slash = path.find_first_of(kFolderSeparators, 1);;
         slash = path.find_first_of(kFolderSeparators, slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && make_one_folder(part) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return is_folder(path);
}

// Reads and parses a script; on failure its one message is written and false returned.
bool load_script(const std::string& path, const char* what, RunScript& script) {
    ScriptFile file = read_script_file(path);
    const std::string shown = printable(path, kPrintablePathChars);
    if (!file.cannot_read.empty()) {
        usage_error(std::string("cannot read ") + what + " '" + shown + "': " + file.cannot_read);
        return false;
    }
    if (const std::optional<ScriptError>& error = file.parsed.error) {
        if (error->line > 0) {
            std::fprintf(stderr, "plummet: %s:%d: %s\n", shown.c_str(), error->line,
                         error->message.c_str());
        } else {
            std::fprintf(stderr, "plummet: %s: %s\n", shown.c_str(), error->message.c_str());
        }
        return false;
    }
    script = std::move(file.parsed.script);
    return true;
}

// What a run writes, each opened before anything runs, so that one that cannot be written stops
// the program first; those already opened are then taken back.
struct Outputs {
#ifdef PLUMMET_GIF_EXPORT
    std::optional<GifExport> gif;
#endif
    std::FILE* record = nullptr;
    bool record_made = false;  // the file did not exist before
    std::unique_ptr<FrameCapture> capture;

    // Takes back what was opened, with the message; the program's exit status.
    int fail(const Options& options, const std::string& message) {
#ifdef PLUMMET_GIF_EXPORT
        if (gif) gif->discard();
#endif
        if (record != nullptr) {
            std::fclose(record);
            if (record_made) std::remove(options.record.c_str());
        }
        return usage_error(message);
    }
};

// Opens the recording's file for writing; on POSIX systems no child process inherits it.
std::FILE* open_record_file(const std::string& path) {
#ifdef _WIN32
    return std::fopen(path.c_str(), "w");
#else
    return std::fopen(path.c_str(), "we");
#endif
}

// Opens the outputs the options ask for; the exit status when one fails, else nothing.
std::optional<int> open_outputs(const Options& options, Outputs& outputs) {
#ifdef PLUMMET_GIF_EXPORT
    if (!options.gif.empty()) {
        outputs.gif.emplace(options.gif);
        if (!outputs.gif->error().empty()) {
            const std::string error = outputs.gif->error();
            outputs.gif.reset();
            return outputs.fail(options, error);
        }
    }
#endif
    if (!options.record.empty()) {
        struct stat info {};
        outputs.record_made = stat(options.record.c_str(), &info) != 0;
        outputs.record = open_record_file(options.record);
        if (outputs.record == nullptr) {
            return outputs.fail(options, "cannot write recording '" + options.record +
                                             "': " + std::strerror(errno));
        }
    }
    if (!options.capture.empty()) {
        if (!make_folder(options.capture)) {
            return outputs.fail(options, "cannot make capture folder '" + options.capture +
                                             "': " + std::strerror(errno));
        }
        outputs.capture = std::make_unique<FrameCapture>(options.capture);
        if (!outputs.capture->error().empty())
            return outputs.fail(options, outputs.capture->error());
    }
    return std::nullopt;
}

int run_headless(const Options& options, const RunScript& script, Outputs& outputs) {
    HeadlessPlatform platform;
    Observers observers;
    if (outputs.capture) {
        observers.add(static_cast<RunObserver*>(outputs.capture.get()));
        observers.add(static_cast<PlayObserver*>(outputs.capture.get()));
    }
#ifdef PLUMMET_GIF_EXPORT
    if (outputs.gif) observers.add(&*outputs.gif);
#endif
    Recording recording;
    if (outputs.record != nullptr) {
        recording.add_file(outputs.record, options.record);
        observers.add(&recording);
    }
    const int status = run_program(
        platform, [&observers] { play_plummet(&observers); }, RunSetup{&observers, &script});
    recording.finish();
    std::string error = recording.error();
    if (outputs.capture) {
        outputs.capture->finish();
        if (error.empty()) error = outputs.capture->error();
    }
#ifdef PLUMMET_GIF_EXPORT
    if (outputs.gif) {
        outputs.gif->finish();
        if (error.empty()) error = outputs.gif->error();
    }
#endif
    if (!error.empty()) {
        std::fprintf(stderr, "plummet: %s\n", error.c_str());
        return kExitUsage;
    }
    return status;
}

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

}  // namespace

int main(int argc, char** argv) {
    fill_closed_standard_streams();
    Options options;
    if (const std::string error = parse_arguments(argc, argv, options); !error.empty()) {
        return usage_error(error);
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("plummet %s\n", PLUMMET_VERSION);
        return 0;
    }
    RunScript script;
    if (options.headless && !load_script(options.script, "script", script)) return kExitUsage;
    if (!options.replay.empty() && !load_script(options.replay, "replay", script))
        return kExitUsage;
    Outputs outputs;
    if (const std::optional<int> failed = open_outputs(options, outputs)) return *failed;
    if (options.headless) return run_headless(options, script, outputs);

    WindowSession session;
    session.once = options.once;
    if (!options.replay.empty()) session.replay = std::move(script);
    session.capture = std::move(outputs.capture);
    session.record = outputs.record;
    session.record_path = options.record;
    const std::unique_ptr<Platform> window =
        make_window_platform(options.fullscreen ? WindowStart::fullscreen : WindowStart::windowed);
    return run_window_session(*window, std::move(session));
}

// The program's entry: the game in its window (run after run, or once), a replay watched in it,
// or a scripted headless run; with frame capture and recording.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/capture.h"
#include "app/front_end.h"
#include "app/observers.h"
#include "app/recording.h"
#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/sdl_platform.h"
#include "runtime/program.h"
#include "script/script.h"

#ifndef PLUMMET_VERSION
#define PLUMMET_VERSION "unknown"
#endif

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kHelp =
    "Usage: plummet [--fullscreen] [--once] [--record FILE] [--capture DIR]\n"
    "       plummet --replay FILE [--fullscreen] [--once] [--capture DIR]\n"
    "       plummet --headless --script FILE [--capture DIR] [--record FILE]\n"
    "\n"
    "A parachute jump. Open your canopy in time, dodge what crosses the sky and land.\n"
    "When a jump ends, Space or Enter jumps again, R watches it again and Esc quits.\n"
    "Every jump is kept as a replay in $XDG_DATA_HOME/plummet/replays (the last 100).\n"
    "\n"
    "Controls:\n"
    "  Space       open a canopy (you have two)\n"
    "  C           cut an open canopy away\n"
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
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
    }
    if (options.help || options.version) return {};
    if (options.headless && options.script.empty()) return "--headless needs --script FILE";
    if (!options.headless && !options.script.empty()) return "--script needs --headless";
    if (options.headless && !options.replay.empty())
        return "--replay plays in the window; a headless run takes --script";
    if (options.headless && options.fullscreen)
        return "--fullscreen has no window to fill in --headless";
    if (options.headless && options.once) return "--once has no end screen to skip in --headless";
    return {};
}

// Reads a whole file; false with the reason in error. A folder is no file to read.
bool read_file(const std::string& path, std::string& text, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        error = std::strerror(EISDIR);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

// Reads and parses a script; on failure its one message is written and false returned.
bool load_script(const std::string& path, const char* what, RunScript& script) {
    std::string text;
    std::string error;
    if (!read_file(path, text, error)) {
        usage_error(std::string("cannot read ") + what + " '" + path + "': " + error);
        return false;
    }
    ParsedScript parsed = parse_script(text);
    if (parsed.error) {
        std::fprintf(stderr, "plummet: %s:%d: %s\n", path.c_str(), parsed.error->line,
                     parsed.error->message.c_str());
        return false;
    }
    script = std::move(parsed.script);
    return true;
}

// Makes the folder and its parents; true when it exists afterwards.
bool make_folder(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens the recording's file for writing (O_CLOEXEC: no child process inherits it).
std::FILE* open_record_file(const std::string& path) {
    return std::fopen(path.c_str(), "we");
}

int run_headless(const Options& options, RunScript script, std::FILE* record) {
    HeadlessPlatform platform;
    Observers observers;
    std::unique_ptr<FrameCapture> capture;
    if (!options.capture.empty()) {
        capture = std::make_unique<FrameCapture>(options.capture);
        observers.add(static_cast<RunObserver*>(capture.get()));
        observers.add(static_cast<PlayObserver*>(capture.get()));
    }
    Recording recording;
    if (record != nullptr) {
        recording.add_file(record, options.record);
        observers.add(&recording);
    }
    const int status = run_program(
        platform, [&observers] { play_plummet(&observers); }, RunSetup{&observers, &script});
    recording.finish();
    std::string error = recording.error();
    if (capture) {
        capture->finish();
        if (!capture->error().empty()) error = capture->error();
    }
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
void fill_closed_standard_streams() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number: fd, since those below it are open by now.
        [[maybe_unused]] const int opened = open("/dev/null", O_RDWR);
    }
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
    WindowSession session;
    session.once = options.once;
    if (!options.replay.empty()) {
        if (!load_script(options.replay, "replay", script)) return kExitUsage;
        session.replay = script;
    }
    // The recording's file is opened first, then the capture's folder made; should the folder
    // fail, a recording file made just now goes again, so that nothing is left written.
    std::FILE* record = nullptr;
    bool record_existed = false;
    if (!options.record.empty()) {
        struct stat info {};
        record_existed = stat(options.record.c_str(), &info) == 0;
        record = open_record_file(options.record);
        if (record == nullptr) {
            return usage_error("cannot write recording '" + options.record +
                               "': " + std::strerror(errno));
        }
    }
    std::string capture_error;
    if (!options.capture.empty() && !make_folder(options.capture)) {
        capture_error =
            "cannot make capture folder '" + options.capture + "': " + std::strerror(errno);
    } else if (!options.capture.empty() && access(options.capture.c_str(), W_OK | X_OK) != 0) {
        capture_error =
            "cannot write in capture folder '" + options.capture + "': " + std::strerror(errno);
    }
    if (!capture_error.empty()) {
        if (record != nullptr) {
            std::fclose(record);
            if (!record_existed) unlink(options.record.c_str());
        }
        return usage_error(capture_error);
    }
    if (options.headless) return run_headless(options, std::move(script), record);

    session.capture = options.capture;
    session.record = record;
    session.record_path = options.record;
    const std::unique_ptr<Platform> window =
        make_sdl_platform(options.fullscreen ? WindowStart::fullscreen : WindowStart::windowed);
    return run_window_session(*window, std::move(session));
}

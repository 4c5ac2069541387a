// The program's entry: the game in its window, or a scripted headless run with frame capture.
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
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture.h"
#include "app/window.h"
#ifdef PLUMMET_GIF_EXPORT  // giflib; the Windows build has none
#include "app/gif_export.h"
#endif
#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "platform/headless/script.h"
#include "runtime/program.h"

#ifndef PLUMMET_VERSION
#define PLUMMET_VERSION "unknown"
#endif

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kHelp =
    "Usage: plummet [--fullscreen]\n"
#ifdef PLUMMET_GIF_EXPORT
    "       plummet --headless --script FILE [--capture DIR] [--gif FILE]\n"
#else
    "       plummet --headless --script FILE [--capture DIR]\n"
#endif
    "\n"
    "A parachute jump. Open your canopy in time, dodge what crosses the sky and land.\n"
    "\n"
    "Controls:\n"
    "  Space       open a canopy (you have two)\n"
    "  c           cut an open canopy away (lower case only: Shift+C, or c with\n"
    "              Caps Lock on, types C, which does nothing)\n"
    "  Left/Right  steer\n"
    "  Alt+Enter   full screen on or off\n"
    "\n"
    "Options:\n"
    "  --fullscreen     start in full screen\n"
    "  --headless       run without a window, on virtual time, as fast as possible\n"
    "  --script FILE    key-downs and the time of day for a headless run\n"
    "  --capture DIR    write every shown frame to DIR as PNG, and DIR/frames.csv\n"
#ifdef PLUMMET_GIF_EXPORT
    "  --gif FILE       write the run to FILE as a looping animated GIF\n"
#endif
    "  --help           show this help\n"
    "  --version        show the version\n";

struct Options {
    bool help = false;
    bool version = false;
    bool fullscreen = false;
    bool headless = false;
    std::string script;
    std::string capture;
    std::string gif;
};

// Hands each wait to every tool that follows the run, in turn.
class RunObservers final : public RunObserver {
  public:
    void add(RunObserver* observer) { observers_.push_back(observer); }
    bool empty() const { return observers_.empty(); }
    void wait_started(const WaitStart& wait) override {
        for (RunObserver* observer : observers_)
            observer->wait_started(wait);
    }

  private:
    std::vector<RunObserver*> observers_;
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
        } else if (arg == "--script") {
            if (!value(options.script)) return "--script needs a file";
        } else if (arg == "--capture") {
            if (!value(options.capture)) return "--capture needs a folder";
        } else if (arg == "--gif") {
#ifndef PLUMMET_GIF_EXPORT
            return "--gif is not in this build (it has no giflib)";
#endif
            if (!value(options.gif)) return "--gif needs a file";
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
    }
    if (options.help || options.version) return {};
    if (options.headless && options.script.empty()) return "--headless needs --script FILE";
    if (!options.headless && !options.script.empty()) return "--script needs --headless";
    if (!options.headless && !options.capture.empty()) return "--capture needs --headless";
    if (!options.headless && !options.gif.empty()) return "--gif needs --headless";
    if (options.headless && options.fullscreen)
        return "--fullscreen has no window to fill in --headless";
    return {};
}

bool read_file(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return !file.bad();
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

int run_headless(const Options& options) {
    std::string text;
    if (!read_file(options.script, text)) {
        return usage_error("cannot read script '" + options.script + "': " + std::strerror(errno));
    }
    ParsedScript script = parse_script(text);
    if (script.error) {
        std::fprintf(stderr, "plummet: %s:%d: %s\n", options.script.c_str(), script.error->line,
                     script.error->message.c_str());
        return kExitUsage;
    }
#ifdef PLUMMET_GIF_EXPORT
    // The GIF is opened first: it is one file to take back if the capture folder fails.
    std::optional<GifExport> gif;
    if (!options.gif.empty()) {
        gif.emplace(options.gif);
        if (!gif->error().empty()) return usage_error(gif->error());
    }
    const auto discard_gif = [&gif] {
        if (gif) gif->discard();
    };
#else
    const auto discard_gif = [] {};
#endif
    if (!options.capture.empty() && !make_folder(options.capture)) {
        const std::string reason = std::strerror(errno);
        discard_gif();
        return usage_error("cannot make capture folder '" + options.capture + "': " + reason);
    }
    std::optional<FrameCapture> capture;
    if (!options.capture.empty()) {
        capture.emplace(options.capture);
        if (!capture->error().empty()) {
            discard_gif();
            return usage_error(capture->error());
        }
    }
    RunObservers observers;
    if (capture) observers.add(&*capture);
#ifdef PLUMMET_GIF_EXPORT
    if (gif) observers.add(&*gif);
#endif
    PlayObserver* play_observer = capture ? &*capture : nullptr;
    HeadlessPlatform platform(std::move(script.setup));
    const int status = run_program(
        platform, [play_observer] { play_plummet(play_observer); },
        observers.empty() ? nullptr : &observers);
    std::string error;
    if (capture) {
        capture->finish();
        error = capture->error();
    }
#ifdef PLUMMET_GIF_EXPORT
    if (gif) {
        gif->finish();
        if (error.empty()) error = gif->error();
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
    if (options.headless) return run_headless(options);
    const std::unique_ptr<Platform> window =
        make_window_platform(options.fullscreen ? WindowStart::fullscreen : WindowStart::windowed);
    return run_program(*window, [] { play_plummet(); });
}

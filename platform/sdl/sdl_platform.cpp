// The SDL2 window backend: shows each frame letterboxed at 4:3 in a resizable window, turns
// SDL's key events into PC key inputs, and waits on SDL's event queue between frames.
// This is the only file of the program that includes SDL.
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scaling/scaled_frame_writer.h"
#include "platform/sdl/window_icon.h"
#include "runtime/keyboard.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int kDefaultWindowWidthPx = 1280;
constexpr int kDefaultWindowHeightPx = 960;
// Room left on the desktop for the window's title bar and frame.
constexpr int kDecorationAllowancePx = 64;

// --- Key translation ------------------------------------------------------------------------

// PC set-1 make codes of the physical keys; keys the PC keyboard does not have are left out.
struct ScanPair {
    SDL_Scancode sdl = SDL_SCANCODE_UNKNOWN;
    ScanCode pc = ScanCode::none;
};
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, ScanCode::escape},
    {SDL_SCANCODE_1, ScanCode::digit_1},
    {SDL_SCANCODE_2, ScanCode::digit_2},
    {SDL_SCANCODE_3, ScanCode::digit_3},
    {SDL_SCANCODE_4, ScanCode::digit_4},
    {SDL_SCANCODE_5, ScanCode::digit_5},
    {SDL_SCANCODE_6, ScanCode::digit_6},
    {SDL_SCANCODE_7, ScanCode::digit_7},
    {SDL_SCANCODE_8, ScanCode::digit_8},
    {SDL_SCANCODE_9, ScanCode::digit_9},
    {SDL_SCANCODE_0, ScanCode::digit_0},
    {SDL_SCANCODE_MINUS, ScanCode::minus},
    {SDL_SCANCODE_EQUALS, ScanCode::equals},
    {SDL_SCANCODE_BACKSPACE, ScanCode::backspace},
    {SDL_SCANCODE_TAB, ScanCode::tab},
    {SDL_SCANCODE_Q, ScanCode::q},
    {SDL_SCANCODE_W, ScanCode::w},
    {SDL_SCANCODE_E, ScanCode::e},
    {SDL_SCANCODE_R, ScanCode::r},
    {SDL_SCANCODE_T, ScanCode::t},
    {SDL_SCANCODE_Y, ScanCode::y},
    {SDL_SCANCODE_U, ScanCode::u},
    {SDL_SCANCODE_I, ScanCode::i},
    {SDL_SCANCODE_O, ScanCode::o},
    {SDL_SCANCODE_P, ScanCode::p},
    {SDL_SCANCODE_LEFTBRACKET, ScanCode::left_bracket},
    {SDL_SCANCODE_RIGHTBRACKET, ScanCode::right_bracket},
    {SDL_SCANCODE_RETURN, ScanCode::enter},
    {SDL_SCANCODE_KP_ENTER, ScanCode::enter},
    {SDL_SCANCODE_LCTRL, ScanCode::ctrl},
    {SDL_SCANCODE_RCTRL, ScanCode::ctrl},
    {SDL_SCANCODE_A, ScanCode::a},
    {SDL_SCANCODE_S, ScanCode::s},
    {SDL_SCANCODE_D, ScanCode::d},
    {SDL_SCANCODE_F, ScanCode::f},
    {SDL_SCANCODE_G, ScanCode::g},
    {SDL_SCANCODE_H, ScanCode::h},
    {SDL_SCANCODE_J, ScanCode::j},
    {SDL_SCANCODE_K, ScanCode::k},
    {SDL_SCANCODE_L, ScanCode::l},
    {SDL_SCANCODE_SEMICOLON, ScanCode::semicolon},
    {SDL_SCANCODE_APOSTROPHE, ScanCode::apostrophe},
    {SDL_SCANCODE_GRAVE, ScanCode::grave},
    {SDL_SCANCODE_LSHIFT, ScanCode::left_shift},
    {SDL_SCANCODE_BACKSLASH, ScanCode::backslash},
    {SDL_SCANCODE_NONUSHASH, ScanCode::backslash},  // the ISO key beside Enter sits where \ does
    {SDL_SCANCODE_Z, ScanCode::z},
    {SDL_SCANCODE_X, ScanCode::x},
    {SDL_SCANCODE_C, ScanCode::c},
    {SDL_SCANCODE_V, ScanCode::v},
    {SDL_SCANCODE_B, ScanCode::b},
    {SDL_SCANCODE_N, ScanCode::n},
    {SDL_SCANCODE_M, ScanCode::m},
    {SDL_SCANCODE_COMMA, ScanCode::comma},
    {SDL_SCANCODE_PERIOD, ScanCode::period},
    {SDL_SCANCODE_SLASH, ScanCode::slash},
    {SDL_SCANCODE_KP_DIVIDE, ScanCode::slash},
    {SDL_SCANCODE_RSHIFT, ScanCode::right_shift},
    {SDL_SCANCODE_KP_MULTIPLY, ScanCode::keypad_multiply},
    {SDL_SCANCODE_LALT, ScanCode::alt},
    {SDL_SCANCODE_RALT, ScanCode::alt},
    {SDL_SCANCODE_SPACE, ScanCode::space},
    {SDL_SCANCODE_CAPSLOCK, ScanCode::caps_lock},
    {SDL_SCANCODE_F1, ScanCode::f1},
    {SDL_SCANCODE_F2, ScanCode::f2},
    {SDL_SCANCODE_F3, ScanCode::f3},
    {SDL_SCANCODE_F4, ScanCode::f4},
    {SDL_SCANCODE_F5, ScanCode::f5},
    {SDL_SCANCODE_F6, ScanCode::f6},
    {SDL_SCANCODE_F7, ScanCode::f7},
    {SDL_SCANCODE_F8, ScanCode::f8},
    {SDL_SCANCODE_F9, ScanCode::f9},
    {SDL_SCANCODE_F10, ScanCode::f10},
    {SDL_SCANCODE_NUMLOCKCLEAR, ScanCode::num_lock},
    {SDL_SCANCODE_SCROLLLOCK, ScanCode::scroll_lock},
    {SDL_SCANCODE_KP_7, ScanCode::home},
    {SDL_SCANCODE_HOME, ScanCode::home},
    {SDL_SCANCODE_KP_8, ScanCode::up},
    {SDL_SCANCODE_UP, ScanCode::up},
    {SDL_SCANCODE_KP_9, ScanCode::page_up},
    {SDL_SCANCODE_PAGEUP, ScanCode::page_up},
    {SDL_SCANCODE_KP_MINUS, ScanCode::keypad_minus},
    {SDL_SCANCODE_KP_4, ScanCode::left},
    {SDL_SCANCODE_LEFT, ScanCode::left},
    {SDL_SCANCODE_KP_5, ScanCode::keypad_5},
    {SDL_SCANCODE_KP_6, ScanCode::right},
    {SDL_SCANCODE_RIGHT, ScanCode::right},
    {SDL_SCANCODE_KP_PLUS, ScanCode::keypad_plus},
    {SDL_SCANCODE_KP_1, ScanCode::end},
    {SDL_SCANCODE_END, ScanCode::end},
    {SDL_SCANCODE_KP_2, ScanCode::down},
    {SDL_SCANCODE_DOWN, ScanCode::down},
    {SDL_SCANCODE_KP_3, ScanCode::page_down},
    {SDL_SCANCODE_PAGEDOWN, ScanCode::page_down},
    {SDL_SCANCODE_KP_0, ScanCode::insert},
    {SDL_SCANCODE_INSERT, ScanCode::insert},
    {SDL_SCANCODE_KP_PERIOD, ScanCode::delete_key},
    {SDL_SCANCODE_DELETE, ScanCode::delete_key},
    {SDL_SCANCODE_NONUSBACKSLASH, ScanCode::iso_backslash},  // the ISO key left of Z
    {SDL_SCANCODE_F11, ScanCode::f11},
    {SDL_SCANCODE_F12, ScanCode::f12},
    {SDL_SCANCODE_PAUSE, ScanCode::pause},
    {SDL_SCANCODE_PRINTSCREEN, ScanCode::print_screen},
};

constexpr std::array<ScanCode, SDL_NUM_SCANCODES> make_scan_table() {
    std::array<ScanCode, SDL_NUM_SCANCODES> table{};
    for (const ScanPair& pair : kScanPairs)
        table[pair.sdl] = pair.pc;
    return table;
}
constexpr std::array<ScanCode, SDL_NUM_SCANCODES> kPcScanCode = make_scan_table();

// The PC make code of a physical key; 0 for keys the PC keyboard does not have.
ScanCode pc_scan_code(SDL_Scancode code) {
    if (code < 0 || code >= SDL_NUM_SCANCODES) return ScanCode::none;
    return kPcScanCode[code];
}

// What a key of the main block types on a US PC keyboard, without and with Shift.
struct UsKeyChars {
    uint8_t plain = 0;
    uint8_t shifted = 0;
};

UsKeyChars us_key_chars(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        const int letter = code - SDL_SCANCODE_A;
        return {static_cast<uint8_t>('a' + letter), static_cast<uint8_t>('A' + letter)};
    }
    struct UsPair {
        SDL_Scancode sdl = SDL_SCANCODE_UNKNOWN;
        UsKeyChars chars;
    };
    static constexpr UsPair kUsPairs[] = {
        {SDL_SCANCODE_1, {'1', '!'}},
        {SDL_SCANCODE_2, {'2', '@'}},
        {SDL_SCANCODE_3, {'3', '#'}},
        {SDL_SCANCODE_4, {'4', '$'}},
        {SDL_SCANCODE_5, {'5', '%'}},
        {SDL_SCANCODE_6, {'6', '^'}},
        {SDL_SCANCODE_7, {'7', '&'}},
        {SDL_SCANCODE_8, {'8', '*'}},
        {SDL_SCANCODE_9, {'9', '('}},
        {SDL_SCANCODE_0, {'0', ')'}},
        {SDL_SCANCODE_MINUS, {'-', '_'}},
        {SDL_SCANCODE_EQUALS, {'=', '+'}},
        {SDL_SCANCODE_LEFTBRACKET, {'[', '{'}},
        {SDL_SCANCODE_RIGHTBRACKET, {']', '}'}},
        {SDL_SCANCODE_BACKSLASH, {'\\', '|'}},
        {SDL_SCANCODE_NONUSHASH, {'\\', '|'}},
        {SDL_SCANCODE_SEMICOLON, {';', ':'}},
        {SDL_SCANCODE_APOSTROPHE, {'\'', '"'}},
        {SDL_SCANCODE_GRAVE, {'`', '~'}},
        {SDL_SCANCODE_COMMA, {',', '<'}},
        {SDL_SCANCODE_PERIOD, {'.', '>'}},
        {SDL_SCANCODE_SLASH, {'/', '?'}},
        {SDL_SCANCODE_NONUSBACKSLASH, {'\\', '|'}},
    };
    for (const UsPair& pair : kUsPairs)
        if (pair.sdl == code) return pair.chars;
    return {};
}

// The keypad's digit keys type their digit while Num Lock is on, Shift reversing it; the
// operator keys always type.
uint8_t keypad_char(SDL_Scancode code, bool digits) {
    switch (code) {
        case SDL_SCANCODE_KP_DIVIDE:
            return '/';
        case SDL_SCANCODE_KP_MULTIPLY:
            return '*';
        case SDL_SCANCODE_KP_MINUS:
            return '-';
        case SDL_SCANCODE_KP_PLUS:
            return '+';
        default:
            break;
    }
    if (!digits) return 0;
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return static_cast<uint8_t>('1' + (code - SDL_SCANCODE_KP_1));
    if (code == SDL_SCANCODE_KP_0) return '0';
    if (code == SDL_SCANCODE_KP_PERIOD) return '.';
    return 0;
}

bool is_keypad_key(SDL_Scancode code) {
    return code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PERIOD &&
           code != SDL_SCANCODE_KP_ENTER;
}

bool is_ascii_letter(SDL_Keycode sym) {
    return sym >= 'a' && sym <= 'z';
}

bool is_ascii_printable(SDL_Keycode sym) {
    return sym >= '!' && sym <= '~';
}

uint8_t with_case(uint8_t lower_letter, bool upper) {
    return upper ? static_cast<uint8_t>(lower_letter - 'a' + 'A') : lower_letter;
}

// The character a key-down types. Letters follow the user's layout (keysym.sym names the
// layout's unshifted character); digits and punctuation give the US PC's shifted symbols,
// since SDL does not tell what the layout's Shift level holds.
uint8_t typed_char(const SDL_Keysym& key) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool caps = (key.mod & KMOD_CAPS) != 0;
    const bool num = (key.mod & KMOD_NUM) != 0;
    if (is_keypad_key(key.scancode)) return keypad_char(key.scancode, num != shift);
    if (key.scancode == SDL_SCANCODE_SPACE) return ' ';
    if (is_ascii_letter(key.sym)) return with_case(static_cast<uint8_t>(key.sym), shift != caps);
    const UsKeyChars us = us_key_chars(key.scancode);
    if (us.plain == 0) return 0;  // Enter, Esc, Tab, Backspace and keys that type nothing
    const bool us_letter = us.plain >= 'a' && us.plain <= 'z';
    // A letter key whose layout character SDL cannot name (not ASCII) types the US letter.
    if (us_letter && !is_ascii_printable(key.sym)) return with_case(us.plain, shift != caps);
    if (shift) return us.shifted;
    if (is_ascii_printable(key.sym)) return static_cast<uint8_t>(key.sym);
    return us.plain;
}

uint8_t modifier_bits(uint16_t mod) {
    uint8_t bits = 0;
    if (mod & KMOD_SHIFT) bits |= kModShift;
    if (mod & KMOD_CTRL) bits |= kModCtrl;
    if (mod & KMOD_ALT) bits |= kModAlt;
    return bits;
}

KeyInput key_input_of(const SDL_Keysym& key) {
    return {pc_scan_code(key.scancode), modifier_bits(key.mod), typed_char(key)};
}

bool is_alt_enter(const SDL_KeyboardEvent& key) {
    const bool enter =
        key.keysym.scancode == SDL_SCANCODE_RETURN || key.keysym.scancode == SDL_SCANCODE_KP_ENTER;
    return enter && (key.keysym.mod & KMOD_ALT) != 0;
}

// --- Window geometry --------------------------------------------------------------------------

struct SizePx {
    int width = 0;
    int height = 0;
};

// The first of the usual 4:3 sizes that fits the desktop, or the largest 4:3 size that does.
SizePx initial_window_size() {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return {kDefaultWindowWidthPx, kDefaultWindowHeightPx};
        usable.w = mode.w;
        usable.h = mode.h;
    }
    const int room_width_px = usable.w;
    const int room_height_px = usable.h - kDecorationAllowancePx;
    constexpr std::array<SizePx, 4> kSizes = {SizePx{kDefaultWindowWidthPx, kDefaultWindowHeightPx},
                                              SizePx{1024, 768}, SizePx{800, 600},
                                              SizePx{640, 480}};
    for (const SizePx& size : kSizes)
        if (size.width <= room_width_px && size.height <= room_height_px) return size;
    const int height_px = std::max(std::min(room_height_px, room_width_px * 3 / 4), 240);
    return {height_px * 4 / 3, height_px};
}

// The letterboxed picture as SDL's rectangle.
SDL_Rect letterbox_rect(int output_width_px, int output_height_px) {
    const PixelRect r = letterbox(output_width_px, output_height_px);
    return {r.left_px, r.top_px, r.width_px, r.height_px};
}

// --- Waiting on the X connection ------------------------------------------------------------

// The file descriptor of the window's X connection; -1 under other video drivers.
int x11_connection_fd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

// --- The trace ---------------------------------------------------------------------------------

int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of the whole process (all its threads), for the share spent inside SDL's calls.
int64_t process_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// With PLUMMET_TRACE=FILE in the environment, the backend notes the times of its presents, key
// events and waits (CLOCK_MONOTONIC nanoseconds) in memory and writes them to FILE when the
// display closes; bench/measure_window.py reads them. Without it, nothing is noted.
class Trace {
  public:
    enum class Kind : uint8_t { present, redraw, key_seen, key_queued, wait, path };

    // Reads the variable once; the trace is on when it names a file.
    void start() {
        const char* path = SDL_getenv("PLUMMET_TRACE");
        if (path == nullptr || *path == '\0') return;
        path_ = path;
        records_.reserve(1 << 16);
        on_ = true;
    }
    bool on() const { return on_; }
    void note(Kind kind, int64_t a, int64_t b = 0, int64_t c = 0, int64_t d = 0, int64_t e = 0) {
        if (on_) records_.push_back({kind, a, b, c, d, e});
    }
    void write() {
        if (!on_) return;
        std::FILE* out = std::fopen(path_.c_str(), "w");
        if (out == nullptr) return;
        for (const Record& r : records_) {
            switch (r.kind) {
                // begin, end, ns inside SDL's display calls, CPU ns there, the process's CPU
                // ns at the end
                case Kind::present:
                    std::fprintf(out, "present %lld %lld %lld %lld %lld\n", ll(r.a), ll(r.b),
                                 ll(r.c), ll(r.d), ll(r.e));
                    break;
                case Kind::redraw:  // the same for a redraw that an event asked for
                    std::fprintf(out, "redraw %lld %lld %lld %lld %lld\n", ll(r.a), ll(r.b),
                                 ll(r.c), ll(r.d), ll(r.e));
                    break;
                case Kind::key_seen:  // SDL made a key-down event out of the system's
                    std::fprintf(out, "key_seen %lld\n", ll(r.a));
                    break;
                case Kind::key_queued:  // the key-down reached the key queue
                    std::fprintf(out, "key_queued %lld\n", ll(r.a));
                    break;
                case Kind::wait:  // a wait began, ended, and its deadline (-1 for none)
                    std::fprintf(out, "wait %lld %lld %lld\n", ll(r.a), ll(r.b), ll(r.c));
                    break;
                case Kind::path:  // how frames reach the window: 0 its framebuffer, 1 a renderer
                    std::fprintf(out, "path %lld\n", ll(r.a));
                    break;
            }
        }
        std::fclose(out);
        records_.clear();
        on_ = false;  // written once, when the display closes
    }

  private:
    struct Record {
        Kind kind = Kind::present;
        int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    };
    static long long ll(int64_t v) { return static_cast<long long>(v); }

    bool on_ = false;
    std::string path_;
    std::vector<Record> records_;
};

// Adds up the wall and CPU time spent inside SDL's display calls while tracing.
class DisplayTime {
  public:
    explicit DisplayTime(const Trace& trace) : on_(trace.on()) {}
    template <typename Call>
    void measure(Call&& call) {
        if (!on_) {
            call();
            return;
        }
        const int64_t wall_ns = monotonic_ns();
        const int64_t cpu_ns = process_cpu_ns();
        call();
        wall_ns_ += monotonic_ns() - wall_ns;
        cpu_ns_ += process_cpu_ns() - cpu_ns;
    }
    int64_t wall_ns() const { return wall_ns_; }
    int64_t cpu_ns() const { return cpu_ns_; }

  private:
    bool on_ = false;
    int64_t wall_ns_ = 0;
    int64_t cpu_ns_ = 0;
};

// --- The backend ------------------------------------------------------------------------------

// What one event means for a wait.
enum class EventEffect : uint8_t { none, key_down, quit };

// How frames reach the window.
enum class PicturePath : uint8_t {
    // The window's own framebuffer, at the window's size: each frame is scaled into it on the
    // CPU and only what changed is sent. No GPU and no software rasteriser is involved, so this
    // is cheap everywhere, and by far the cheapest where there is no GPU.
    framebuffer,
    // SDL's 2D renderer scaling a 640 x 350 texture, where the system gives no framebuffer of
    // 32-bit pixels (Wayland without XWayland, unusual pixel formats).
    renderer,
};

class SdlPlatform final : public Platform {
  public:
    explicit SdlPlatform(WindowStart start) : start_(start) {}
    ~SdlPlatform() override { close_display(); }
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    bool open_display() override;
    void close_display() override;
    void present(const Frame& frame) override;
    int64_t now_ns() override;
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake) override;
    TimeOfDay time_of_day() override;

  private:
    static bool shows_a_picture();
    static int note_key_event(void* self, SDL_Event* event);
    bool create_window();
    bool use_framebuffer();
    bool create_renderer();
    bool create_texture();
    void upload_last_frame(DisplayTime& time);
    void redraw();
    void show_framebuffer(const Frame* frame, DisplayTime& time);
    void show_with_renderer(DisplayTime& time);
    void toggle_fullscreen();
    EventEffect handle_event(const SDL_Event& event);
    WaitEnd wait_for_events(int64_t deadline_ns, WakeOnKey wake);
    WaitEnd wait_on_connection(int64_t deadline_ns, WakeOnKey wake);
    WaitEnd wait_with_sdl(int64_t deadline_ns, WakeOnKey wake);

    WindowStart start_ = WindowStart::windowed;
    bool sdl_started_ = false;
    PicturePath path_ = PicturePath::framebuffer;
    SDL_Window* window_ = nullptr;
    int connection_fd_ = -1;  // the X connection, waited on directly; -1: SDL's wait
    // The framebuffer path: the window's surface as last seen, and the writer scaled to it.
    SDL_Surface* surface_ = nullptr;
    int surface_width_px_ = 0;
    int surface_height_px_ = 0;
    SDL_Rect picture_{0, 0, 0, 0};
    ScaledFrameWriter writer_;
    std::vector<SDL_Rect> update_rects_;
    // The renderer path.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // The renderer path's copy of the last presented frame, for redraws and for a texture that
    // must be rebuilt.
    std::vector<ColorIndex> last_pixels_;
    std::array<uint32_t, 16> last_rgb_{};
    bool have_frame_ = false;
    Trace trace_;
};

bool SdlPlatform::open_display() {
    if (window_ != nullptr) return true;
    trace_.start();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");  // crisp pixels at any scale
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // a present must never hold up a timed wait
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    // Linux lets a sleep end up to 50 us late by default, to gather wake-ups; the frames' pace
    // wants its waits to end on time.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // The window's framebuffer as the system gives it, not emulated with a GPU texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The game reads keys, never composed text; an empty compose table spares Xlib parsing the
    // locale's table of several thousand lines when SDL opens the input method, which is most
    // of SDL's start-up time on X11. A table the user named is kept.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "plummet: no display: %s\n", SDL_GetError());
        return false;
    }
    sdl_started_ = true;
    if (!shows_a_picture()) {
        std::fprintf(stderr, "plummet: no display: SDL found only its \"%s\" video driver\n",
                     SDL_GetCurrentVideoDriver());
        close_display();
        return false;
    }
    if (!create_window()) {
        std::fprintf(stderr, "plummet: no window: %s\n", SDL_GetError());
        close_display();
        return false;
    }
    if (!use_framebuffer()) {
        // The framebuffer cannot be given back for a renderer: the window is made anew.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        path_ = PicturePath::renderer;
        if (!create_window() || !create_renderer() || !create_texture()) {
            std::fprintf(stderr, "plummet: no window: %s\n", SDL_GetError());
            close_display();
            return false;
        }
    }
    connection_fd_ = x11_connection_fd(window_);
    trace_.note(Trace::Kind::path, static_cast<int64_t>(path_));
    if (trace_.on()) SDL_AddEventWatch(note_key_event, this);
    // Only key-downs, quit and window events concern the program; the rest would only wake
    // the waits for nothing.
    for (Uint32 type : {SDL_KEYUP, SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_MOUSEMOTION,
                        SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
        SDL_EventState(type, SDL_IGNORE);
    SDL_StopTextInput();
    // A renderer shows black until the first frame. The framebuffer is filled by that frame,
    // which follows at once: filling it twice would only delay it.
    if (path_ == PicturePath::renderer) redraw();
    return true;
}

// SDL falls back to drivers that draw into memory when it finds no real display; a window there
// would play the whole game unseen. They are accepted only when asked for by name.
bool SdlPlatform::shows_a_picture() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    const std::string_view name = driver;
    if (name != "offscreen" && name != "dummy") return true;
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    return requested != nullptr && name == requested;
}

// Called by SDL as it makes each event, before the program takes it from SDL's queue.
int SdlPlatform::note_key_event(void* self, SDL_Event* event) {
    if (event->type == SDL_KEYDOWN)
        static_cast<SdlPlatform*>(self)->trace_.note(Trace::Kind::key_seen, monotonic_ns());
    return 0;
}

bool SdlPlatform::create_window() {
    const SizePx size = initial_window_size();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (start_ == WindowStart::fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("plummet", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, flags);
    if (window_ == nullptr) return false;
    set_window_icon(window_);
    if (start_ == WindowStart::fullscreen) SDL_ShowCursor(SDL_DISABLE);
    return true;
}

// Takes the window's framebuffer when its pixels are 32-bit words of 0x??RRGGBB.
bool SdlPlatform::use_framebuffer() {
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) return false;
    const Uint32 format = surface_->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) return true;
    surface_ = nullptr;
    return false;
}

bool SdlPlatform::create_renderer() {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    return renderer_ != nullptr;
}

bool SdlPlatform::create_texture() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kScreenWidthPx, kScreenHeightPx);
    return texture_ != nullptr;
}

void SdlPlatform::close_display() {
    if (sdl_started_ && trace_.on()) SDL_DelEventWatch(note_key_event, this);
    trace_.write();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    connection_fd_ = -1;
    surface_ = nullptr;
    surface_width_px_ = 0;
    surface_height_px_ = 0;
    have_frame_ = false;
    if (sdl_started_) SDL_Quit();
    sdl_started_ = false;
}

void SdlPlatform::present(const Frame& frame) {
    if (window_ == nullptr || frame.pixels == nullptr) return;
    const int64_t begin_ns = trace_.on() ? monotonic_ns() : 0;
    have_frame_ = true;
    DisplayTime time(trace_);
    if (path_ == PicturePath::framebuffer) {
        show_framebuffer(&frame, time);  // the writer keeps the frame for redraws
    } else {
        last_pixels_.assign(frame.pixels, frame.pixels + kScreenWidthPx * kScreenHeightPx);
        last_rgb_ = frame.rgb;
        upload_last_frame(time);
        show_with_renderer(time);
    }
    if (trace_.on())
        trace_.note(Trace::Kind::present, begin_ns, monotonic_ns(), time.wall_ns(), time.cpu_ns(),
                    process_cpu_ns());
}

// Scales the frame into the window's framebuffer and sends what changed since the frame before.
// Without a frame, or when the window's size changed, the last frame is written again and the
// whole window sent.
void SdlPlatform::show_framebuffer(const Frame* frame, DisplayTime& time) {
    // After a resize SDL makes a new surface; the old one must not be touched.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    bool whole = frame == nullptr;
    if (surface != surface_ || surface->w != surface_width_px_ ||
        surface->h != surface_height_px_) {
        surface_ = surface;
        surface_width_px_ = surface->w;
        surface_height_px_ = surface->h;
        picture_ = letterbox_rect(surface->w, surface->h);
        writer_.set_picture_size(picture_.w, picture_.h);
        whole = true;
    }
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));  // the bars
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const int pitch_px = surface->pitch / static_cast<int>(sizeof(uint32_t));
    uint32_t* picture_pixels = static_cast<uint32_t*>(surface->pixels) +
                               static_cast<ptrdiff_t>(picture_.y) * pitch_px + picture_.x;
    const std::vector<PixelRect>* changed = nullptr;
    if (frame == nullptr) {
        changed = &writer_.write_again(PixelOrder::xrgb8888, picture_pixels, pitch_px);
    } else {
        if (whole) writer_.invalidate();
        changed = &writer_.write(*frame, PixelOrder::xrgb8888, picture_pixels, pitch_px);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        time.measure([this] { SDL_UpdateWindowSurface(window_); });
        return;
    }
    update_rects_.clear();
    for (const PixelRect& r : *changed)
        update_rects_.push_back(
            {picture_.x + r.left_px, picture_.y + r.top_px, r.width_px, r.height_px});
    if (update_rects_.empty()) return;  // the same picture as before: nothing to send
    time.measure([this] {
        SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(),
                                     static_cast<int>(update_rects_.size()));
    });
}

void SdlPlatform::upload_last_frame(DisplayTime& time) {
    if (!have_frame_ || texture_ == nullptr) return;
    void* texels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_, nullptr, &texels, &pitch_bytes) != 0) return;
    const Frame copy{last_pixels_.data(), last_rgb_};
    expand_frame(copy, PixelOrder::xrgb8888, static_cast<uint32_t*>(texels),
                 pitch_bytes / static_cast<int>(sizeof(uint32_t)));
    time.measure([this] { SDL_UnlockTexture(texture_); });
}

void SdlPlatform::show_with_renderer(DisplayTime& time) {
    if (renderer_ == nullptr) return;
    time.measure([this] {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer_);
        if (have_frame_ && texture_ != nullptr) {
            int output_width_px = 0;
            int output_height_px = 0;
            // In pixels, not window points, so a high-DPI window is filled at its full
            // resolution.
            if (SDL_GetRendererOutputSize(renderer_, &output_width_px, &output_height_px) == 0) {
                const SDL_Rect picture = letterbox_rect(output_width_px, output_height_px);
                SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
            }
        }
        SDL_RenderPresent(renderer_);
    });
}

// Shows the last frame again in full, after the window was uncovered, resized or reset.
void SdlPlatform::redraw() {
    if (window_ == nullptr) return;
    const int64_t begin_ns = trace_.on() ? monotonic_ns() : 0;
    DisplayTime time(trace_);
    if (path_ == PicturePath::framebuffer) {
        show_framebuffer(nullptr, time);
    } else {
        show_with_renderer(time);
    }
    if (trace_.on())
        trace_.note(Trace::Kind::redraw, begin_ns, monotonic_ns(), time.wall_ns(), time.cpu_ns(),
                    process_cpu_ns());
}

void SdlPlatform::toggle_fullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                            SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    redraw();
}

int64_t SdlPlatform::now_ns() {
    return monotonic_ns();
}

EventEffect SdlPlatform::handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:  // the window closed, or SIGINT / SIGTERM
            return EventEffect::quit;
        case SDL_KEYDOWN:
            if (is_alt_enter(event.key) && event.key.repeat == 0) toggle_fullscreen();
            deliver_key(key_input_of(event.key.keysym));
            if (trace_.on()) trace_.note(Trace::Kind::key_queued, monotonic_ns());
            return EventEffect::key_down;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    redraw();
                    break;
                default:
                    break;
            }
            return EventEffect::none;
        case SDL_RENDER_DEVICE_RESET:  // the texture is lost with the device
            if (path_ == PicturePath::renderer) {
                create_texture();
                DisplayTime time(trace_);
                upload_last_frame(time);
            }
            redraw();
            return EventEffect::none;
        case SDL_RENDER_TARGETS_RESET:
            redraw();
            return EventEffect::none;
        default:
            return EventEffect::none;
    }
}

WaitEnd SdlPlatform::wait_until(int64_t deadline_ns, WakeOnKey wake) {
    if (window_ == nullptr) return WaitEnd::quit;
    const int64_t begin_ns = trace_.on() ? now_ns() : 0;
    const WaitEnd end = wait_for_events(deadline_ns, wake);
    if (trace_.on())
        trace_.note(Trace::Kind::wait, begin_ns, now_ns(),
                    deadline_ns == kNoDeadline ? -1 : deadline_ns);
    return end;
}

WaitEnd SdlPlatform::wait_for_events(int64_t deadline_ns, WakeOnKey wake) {
    // Events already pending arrived before this wait began: they are handled (keys reach the
    // queue) but do not end it.
    SDL_PumpEvents();
    SDL_Event event{};
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        if (handle_event(event) == EventEffect::quit) return WaitEnd::quit;
    return connection_fd_ >= 0 ? wait_on_connection(deadline_ns, wake)
                               : wait_with_sdl(deadline_ns, wake);
}

// Under X11 the wait is a poll() of the X connection with a deadline in nanoseconds, and SDL
// reads what arrives. SDL's own wait counts in milliseconds, and whenever an event arrives
// during it SDL wakes itself through a second X connection; that message can reach the server
// after the window is gone, and Xlib then ends the program.
WaitEnd SdlPlatform::wait_on_connection(int64_t deadline_ns, WakeOnKey wake) {
    // A signal that lands between the last look at the events and the poll is seen at the
    // next wake-up at the latest.
    constexpr int64_t kLongestPollNs = 100 * kNsPerMs;
    SDL_Event event{};
    for (;;) {
        const int64_t now = now_ns();
        if (now >= deadline_ns) return WaitEnd::deadline;
        // Linux may end a poll up to a thousandth of its length late, and a core wakes later
        // from a long sleep than from a short one: a long poll stops a millisecond and that
        // share early, and the rest is polled again, on time.
        const int64_t left_ns = std::min(deadline_ns - now, kLongestPollNs);
        const int64_t early_ns = left_ns > 2 * kNsPerMs ? kNsPerMs + left_ns / 1000 : 0;
        const int64_t poll_ns = left_ns - early_ns;
        const timespec timeout{static_cast<time_t>(poll_ns / 1'000'000'000),
                               static_cast<long>(poll_ns % 1'000'000'000)};
        pollfd connection{connection_fd_, POLLIN, 0};
        const int ready = ppoll(&connection, 1, &timeout, nullptr);
        if (ready < 0 && errno != EINTR) {
            connection_fd_ = -1;
            return wait_with_sdl(deadline_ns, wake);
        }
        // A poll that ran out brought nothing to read, except at the end of a longest slice,
        // where the look for a missed signal is due.
        if (ready == 0 && left_ns < kLongestPollNs) continue;
        // Whatever woke the poll (events, a signal), SDL reads and translates it. Handling an
        // event may talk to the server and leave further events read but not yet translated,
        // so SDL looks again until a look brings nothing.
        bool took_any = true;
        while (took_any) {
            took_any = false;
            SDL_PumpEvents();
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
                took_any = true;
                const EventEffect effect = handle_event(event);
                if (effect == EventEffect::quit) return WaitEnd::quit;
                if (effect == EventEffect::key_down && wake == WakeOnKey::yes)
                    return WaitEnd::key_down;
            }
        }
    }
}

WaitEnd SdlPlatform::wait_with_sdl(int64_t deadline_ns, WakeOnKey wake) {
    SDL_Event event{};
    for (;;) {
        const int64_t now = now_ns();
        if (now >= deadline_ns) return WaitEnd::deadline;
        const int64_t left_ns = deadline_ns - now;
        // SDL waits in whole milliseconds on poll(), which Linux lets end up to a thousandth of
        // its length late (2 ms in a 2 s wait). SDL's wait stops that much and a millisecond
        // early, and the rest is slept precisely, so that frames and waits keep their pace.
        const int64_t early_ns = kNsPerMs + left_ns / 1000;
        if (deadline_ns != kNoDeadline && left_ns < early_ns + kNsPerMs) {
            const timespec rest{static_cast<time_t>(left_ns / 1'000'000'000),
                                static_cast<long>(left_ns % 1'000'000'000)};
            nanosleep(&rest, nullptr);
            continue;
        }
        int got = 0;
        if (deadline_ns == kNoDeadline) {
            got = SDL_WaitEvent(&event);
        } else {
            const int64_t timeout_ms = (left_ns - early_ns) / kNsPerMs;
            got = SDL_WaitEventTimeout(&event,
                                       static_cast<int>(std::min<int64_t>(timeout_ms, INT_MAX)));
        }
        if (got == 0) continue;
        // The events that SDL read with this one are taken at once, without a wait each, so
        // that a flood of them drains quickly.
        do {
            const EventEffect effect = handle_event(event);
            if (effect == EventEffect::quit) return WaitEnd::quit;
            if (effect == EventEffect::key_down && wake == WakeOnKey::yes) return WaitEnd::key_down;
        } while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0);
    }
}

TimeOfDay SdlPlatform::time_of_day() {
    const auto now = std::chrono::system_clock::now();
    const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - whole_seconds).count() / 10;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(whole_seconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(hundredths)};
}

}  // namespace

std::unique_ptr<Platform> make_sdl_platform(WindowStart start) {
    return std::make_unique<SdlPlatform>(start);
}

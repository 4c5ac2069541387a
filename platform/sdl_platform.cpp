// The SDL2 window backend: shows each frame letterboxed at 4:3 in a resizable window, turns
// SDL's key events into PC key inputs, and waits on SDL's event queue between frames.
// This is the only file of the program that includes SDL.
#include "platform/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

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
    uint8_t pc = 0;
};
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_KP_ENTER, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_RCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},  // the ISO key beside Enter sits where \ does
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_KP_DIVIDE, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_RALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_HOME, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_UP, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_RIGHT, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_DOWN, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_PAGEDOWN, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_DELETE, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},  // the ISO key left of Z
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_PAUSE, kScanPause},
    {SDL_SCANCODE_PRINTSCREEN, kScanPrintScreen},
};

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> make_scan_table() {
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (const ScanPair& pair : kScanPairs)
        table[pair.sdl] = pair.pc;
    return table;
}
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kPcScanCode = make_scan_table();

// The PC make code of a physical key; 0 for keys the PC keyboard does not have.
uint8_t pc_scan_code(SDL_Scancode code) {
    if (code < 0 || code >= SDL_NUM_SCANCODES) return 0;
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

// The largest 4:3 rectangle that fits the output, centred; the rest stays black.
SDL_Rect letterbox(int output_width_px, int output_height_px) {
    int width_px = output_width_px;
    int height_px = output_width_px * 3 / 4;
    if (height_px > output_height_px) {
        height_px = output_height_px;
        width_px = output_height_px * 4 / 3;
    }
    return {(output_width_px - width_px) / 2, (output_height_px - height_px) / 2, width_px,
            height_px};
}

// --- The backend ------------------------------------------------------------------------------

// What one event means for a wait.
enum class EventEffect : uint8_t { none, key_down, quit };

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
    bool create_window_and_renderer();
    bool create_texture();
    void upload_last_frame();
    void redraw();
    void toggle_fullscreen();
    EventEffect handle_event(const SDL_Event& event);

    WindowStart start_ = WindowStart::windowed;
    bool sdl_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // A copy of the last presented frame, for redraws and for a texture that must be rebuilt.
    std::vector<ColorIndex> last_pixels_;
    std::array<uint32_t, 16> last_rgb_{};
    bool have_frame_ = false;
};

bool SdlPlatform::open_display() {
    if (window_ != nullptr) return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");  // crisp pixels at any scale
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // a present must never hold up a timed wait
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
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
    if (!create_window_and_renderer() || !create_texture()) {
        std::fprintf(stderr, "plummet: no window: %s\n", SDL_GetError());
        close_display();
        return false;
    }
    // Only key-downs, quit and window events concern the program; the rest would only wake
    // the waits for nothing.
    for (Uint32 type : {SDL_KEYUP, SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_MOUSEMOTION,
                        SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
        SDL_EventState(type, SDL_IGNORE);
    SDL_StopTextInput();
    redraw();  // black until the first frame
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

bool SdlPlatform::create_window_and_renderer() {
    const SizePx size = initial_window_size();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (start_ == WindowStart::fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("plummet", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width, size.height, flags);
    if (window_ == nullptr) return false;
    if (start_ == WindowStart::fullscreen) SDL_ShowCursor(SDL_DISABLE);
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
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    have_frame_ = false;
    if (sdl_started_) SDL_Quit();
    sdl_started_ = false;
}

void SdlPlatform::present(const Frame& frame) {
    if (renderer_ == nullptr || frame.pixels == nullptr) return;
    last_pixels_.assign(frame.pixels, frame.pixels + kScreenWidthPx * kScreenHeightPx);
    last_rgb_ = frame.rgb;
    have_frame_ = true;
    upload_last_frame();
    redraw();
}

void SdlPlatform::upload_last_frame() {
    if (!have_frame_ || texture_ == nullptr) return;
    void* texels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(texture_, nullptr, &texels, &pitch_bytes) != 0) return;
    const Frame copy{last_pixels_.data(), last_rgb_};
    expand_frame(copy, PixelOrder::xrgb8888, static_cast<uint32_t*>(texels),
                 pitch_bytes / static_cast<int>(sizeof(uint32_t)));
    SDL_UnlockTexture(texture_);
}

void SdlPlatform::redraw() {
    if (renderer_ == nullptr) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    if (have_frame_ && texture_ != nullptr) {
        int output_width_px = 0;
        int output_height_px = 0;
        // In pixels, not window points, so a high-DPI window is filled at its full resolution.
        if (SDL_GetRendererOutputSize(renderer_, &output_width_px, &output_height_px) == 0) {
            const SDL_Rect picture = letterbox(output_width_px, output_height_px);
            SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
        }
    }
    SDL_RenderPresent(renderer_);
}

void SdlPlatform::toggle_fullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                            SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    redraw();
}

int64_t SdlPlatform::now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

EventEffect SdlPlatform::handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:  // the window closed, or SIGINT / SIGTERM
            return EventEffect::quit;
        case SDL_KEYDOWN:
            if (is_alt_enter(event.key) && event.key.repeat == 0) toggle_fullscreen();
            deliver_key(key_input_of(event.key.keysym));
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
            create_texture();
            upload_last_frame();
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
    // Events already pending arrived before this wait began: they are handled (keys reach the
    // queue) but do not end it.
    SDL_PumpEvents();
    SDL_Event event{};
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        if (handle_event(event) == EventEffect::quit) return WaitEnd::quit;

    for (;;) {
        const int64_t now = now_ns();
        if (now >= deadline_ns) return WaitEnd::deadline;
        const int64_t left_ns = deadline_ns - now;
        if (left_ns < kNsPerMs) {
            // SDL waits in whole milliseconds; the rest is slept precisely so that frames keep
            // their pace.
            const timespec rest{0, static_cast<long>(left_ns)};
            nanosleep(&rest, nullptr);
            continue;
        }
        int got = 0;
        if (deadline_ns == kNoDeadline) {
            got = SDL_WaitEvent(&event);
        } else {
            const int timeout_ms = static_cast<int>(std::min<int64_t>(left_ns / kNsPerMs, INT_MAX));
            got = SDL_WaitEventTimeout(&event, timeout_ms);
        }
        if (got == 0) continue;
        const EventEffect effect = handle_event(event);
        if (effect == EventEffect::quit) return WaitEnd::quit;
        if (effect == EventEffect::key_down && wake == WakeOnKey::yes) return WaitEnd::key_down;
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

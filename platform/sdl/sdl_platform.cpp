// The SDL2 window backend: shows each frame letterboxed at 4:3 in a resizable window, hands
// SDL's key events to the key translation (sdl_keys.h) and its gamepads to sdl_gamepad.h, and
// waits on SDL's event queue between frames. What it shares with the other window backends is
// platform/window_core/window_platform.h. Only the files of this folder include SDL.
#include <SDL.h>
// Linux's speed-ups, where the build found them (platform/sdl/CMakeLists.txt): the wait polls the
// X connection itself (x11_connection.h), and sleeps end without the kernel's timer slack.
// Without them the backend needs SDL and the C++ library alone.
#if PLUMMET_HAVE_TIMER_SLACK
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/scaling/window_picture.h"
#include "platform/sdl/sdl_gamepad.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/window_icon.h"
#include "platform/sdl/x11_connection.h"
#include "platform/window_core/window_backend.h"
#include "platform/window_core/window_platform.h"
#include "platform/window_core/window_size.h"

namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int kDefaultWindowWidthPx = 1280;
constexpr int kDefaultWindowHeightPx = 960;
// Room left on the desktop for the window's title bar and frame.
constexpr int kDecorationAllowancePx = 64;

// The first usual 4:3 size that fits the desktop (platform/window_core/window_size.h).
WindowSize desktop_window_size() {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return {kDefaultWindowWidthPx, kDefaultWindowHeightPx};
        usable.w = mode.w;
        usable.h = mode.h;
    }
    return initial_window_size(usable.w, usable.h - kDecorationAllowancePx);
}

SDL_Rect sdl_rect(const PixelRect& r) {
    return {r.left_px, r.top_px, r.width_px, r.height_px};
}

// A test hook of the test build's program: PLUMMET_SDL_RENDERER=1 takes the renderer path
// where the framebuffer would do, so that the window tests see that path too.
bool renderer_asked() {
#if PLUMMET_TEST_HOOKS
    const char* asked = SDL_getenv("PLUMMET_SDL_RENDERER");
    return asked != nullptr && std::string_view(asked) == "1";
#else
    return false;
#endif
}

// Linux may end a poll up to a thousandth of its length late, and a core wakes later from a long
// sleep than from a short one: an event wait wakes a millisecond and that share early.
constexpr WakeMargin kWakeMargin{.base_ns = kNsPerMs, .per_thousand = 1};
// SDL's wait counts whole milliseconds; the X connection's poll counts nanoseconds, but a poll
// of less than a millisecond is the rest itself.
constexpr int64_t kShortestEventWaitNs = kNsPerMs;
// The X connection's poll beside a timer ends when the timer does, on time: no margin, and a
// frame's pause is one poll.
constexpr WakeMargin kTimerWakeMargin{};
// A signal that lands between the last look at the events and the poll of the X connection is
// seen at the next wake-up at the latest.
constexpr int64_t kLongestPollNs = 100 * kNsPerMs;
// How often the events are looked at under X11 where the connection cannot be polled: a key-down
// waits at most this long to be seen, for about 3 % of a core.
constexpr int64_t kEventLookNs = 2 * kNsPerMs;

// What one event means for a wait.
enum class EventEffect : uint8_t { none, key_down, quit, dropped };

// How frames reach the window.
enum class PicturePath : uint8_t {
    // The window's own framebuffer, at the window's size: each frame is scaled into it on the
    // CPU and only what changed is sent. No GPU and no software rasteriser is involved, so this
    // is cheap everywhere, and by far the cheapest where there is no GPU.
    framebuffer,
    renderer,  // where there is no such framebuffer (sdl_renderer.h)
};

class SdlPlatform final : public WindowPlatform {
  public:
    explicit SdlPlatform(WindowStart start)
        : WindowPlatform(monotonic_ns, kWakeMargin, kShortestEventWaitNs), start_(start) {
        picture_.set_scale(start.scale);
        renderer_.set_scale(start.scale);
    }
    ~SdlPlatform() override { close_display(); }
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    bool open_display() override;
    void close_display() override;
    void present(const Frame& frame) override;
    void set_title(const std::string& title) override;

  private:
    bool window_open() const override { return window_ != nullptr; }
    std::optional<WaitEnd> take_events(WakeOnKey wake, KeySink& keys) override;
    std::optional<WaitEnd> wait_for_events(int64_t length_ns, int64_t end_raw_ns, WakeOnKey wake,
                                           KeySink& keys) override;
    std::optional<WaitEnd> sleep_rest(int64_t until_ns, int64_t length_ns, WakeOnKey wake,
                                      KeySink& keys) override;
    WindowGamepads& gamepads() override { return gamepads_; }

    static bool shows_a_picture();
    static int note_key_event(void* self, SDL_Event* event);
    bool create_window();
    bool use_framebuffer();
    void redraw();
    void resend();
    void show_framebuffer(const Frame* frame, DisplayTime& time);
    void toggle_fullscreen();
    EventEffect handle_event(const SDL_Event& event, KeySink& keys);
    std::optional<WaitEnd> take_read_events(const SDL_Event* first, WakeOnKey wake, KeySink& keys);
    std::optional<WaitEnd> poll_connection(int64_t length_ns, int64_t end_raw_ns, WakeOnKey wake,
                                           KeySink& keys);
    void forget_connection();

    WindowStart start_;
    bool sdl_started_ = false;
    PicturePath path_ = PicturePath::framebuffer;
    SDL_Window* window_ = nullptr;
    X11Connection connection_;  // waited on directly where found; else SDL's wait
    // Under X11 without the direct wait, SDL's own event wait is not used either (see
    // poll_connection): the events are looked at every kEventLookNs instead.
    bool looks_for_events_ = false;
    // The framebuffer path: the window's surface, with the picture fitted to it.
    WindowPicture picture_;
    std::vector<SDL_Rect> update_rects_;
    bool redraw_due_ = false;  // a window event asked for the picture again
    bool resend_due_ = false;  // or only for the framebuffer to be sent again
    SdlRenderer renderer_;     // the renderer path
    SdlGamepads gamepads_;
    std::string title_ = "plummet";
};

bool SdlPlatform::open_display() {
    if (window_ != nullptr) return true;
    trace_.start();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");  // crisp pixels at any scale
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // a present must never hold up a timed wait
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
#if PLUMMET_HAVE_TIMER_SLACK
    // Linux lets a sleep end up to 50 us late by default, to gather wake-ups; the frames' pace
    // wants its waits to end on time.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    // The window's framebuffer as the system gives it, not emulated with a GPU texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The game reads keys, never composed text; an empty compose table spares Xlib parsing the
    // locale's table of several thousand lines when SDL opens the input method, which is most
    // of SDL's start-up time on X11. A table the user named is kept.
    SDL_setenv("XCOMPOSEFILE", "/dev/null", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "plummet: no display: %s\n", SDL_GetError());
        return false;
    }
    sdl_started_ = true;
    gamepads_.start();
    if (!shows_a_picture()) {
        std::fprintf(stderr, "plummet: no display: SDL found only its \"%s\" video driver\n",
                     SDL_GetCurrentVideoDriver());
        close_display();
        return false;
    }
    bool made = create_window();
    if (made && (!use_framebuffer() || renderer_asked())) {
        // The framebuffer cannot be given back for a renderer: the window is made anew.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        path_ = PicturePath::renderer;
        made = create_window() && renderer_.create(window_);
    }
    if (!made) {
        std::fprintf(stderr, "plummet: no window: %s\n", SDL_GetError());
        close_display();
        return false;
    }
    connection_.find(window_);
    looks_for_events_ =
        !connection_.found() && std::string_view(SDL_GetCurrentVideoDriver()) == "x11";
    if (connection_.waits_until()) waiting_.set_event_wait(kTimerWakeMargin, 0);
    trace_.note(WindowTrace::Kind::path, static_cast<int64_t>(path_));
    if (trace_.on()) SDL_AddEventWatch(note_key_event, this);
    // Only key-downs, quit, window events and files dropped concern the program; the rest
    // would only wake the waits for nothing (a text dropped is no file to watch).
    for (Uint32 type : {SDL_KEYUP, SDL_TEXTINPUT, SDL_TEXTEDITING, SDL_MOUSEMOTION,
                        SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_DROPTEXT})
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
        static_cast<SdlPlatform*>(self)->note_key(WindowTrace::Kind::key_seen);
    return 0;
}

bool SdlPlatform::create_window() {
    const WindowSize size = desktop_window_size();
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (start_.shown == StartShown::fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("plummet", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               size.width_px, size.height_px, flags);
    if (window_ == nullptr) return false;
    set_title(title_);
    // The least size (window_size.h) in SDL's points.
    int points_wide = 0;
    int pixels_wide = 0;
    SDL_GetWindowSize(window_, &points_wide, nullptr);
    SDL_GetWindowSizeInPixels(window_, &pixels_wide, nullptr);
    const double pixels_per_point =
        points_wide > 0 && pixels_wide > 0 ? static_cast<double>(pixels_wide) / points_wide : 1.0;
    const WindowSize least = minimum_window_size(pixels_per_point);
    SDL_SetWindowMinimumSize(window_, least.width_px, least.height_px);
    set_window_icon(window_);
    if (start_.shown == StartShown::fullscreen) SDL_ShowCursor(SDL_DISABLE);
    return true;
}

// Takes the window's framebuffer when its pixels are 32-bit words of 0x??RRGGBB.
bool SdlPlatform::use_framebuffer() {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return false;
    const Uint32 format = surface->format->format;
    return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

void SdlPlatform::close_display() {
    if (sdl_started_ && trace_.on()) SDL_DelEventWatch(note_key_event, this);
    trace_.write();
    renderer_.destroy();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    forget_connection();
    looks_for_events_ = false;
    redraw_due_ = false;
    resend_due_ = false;
    picture_.forget_output();
    gamepads_.stop();
    if (sdl_started_) SDL_Quit();
    sdl_started_ = false;
}

void SdlPlatform::present(const Frame& frame) {
    if (window_ == nullptr || frame.pixels == nullptr) return;
    traced_display(WindowTrace::Kind::present, [&](DisplayTime& time) {
        if (path_ == PicturePath::framebuffer) {
            show_framebuffer(&frame, time);  // the picture keeps the frame for redraws
        } else {
            renderer_.present(frame, time);
        }
    });
}

// Scales the frame into the window's framebuffer and sends what changed since the frame before.
// Without a frame (a redraw, which makes the picture forget its output), or when the window's
// surface is another (after a resize), the whole window is sent.
void SdlPlatform::show_framebuffer(const Frame* frame, DisplayTime& time) {
    // After a resize SDL makes a new surface; the old one must not be touched.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    const bool whole = picture_.fit(static_cast<uint32_t*>(surface->pixels), surface->w, surface->h,
                                    surface->pitch / static_cast<int>(sizeof(uint32_t)));
    const std::vector<PixelRect>* changed = frame != nullptr ? &picture_.write(*frame) : nullptr;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole || changed == nullptr) {
        time.measure([this] { SDL_UpdateWindowSurface(window_); });
        return;
    }
    if (changed->empty()) return;  // the same picture as before: nothing to send
    update_rects_.clear();
    for (const PixelRect& r : *changed)
        update_rects_.push_back(sdl_rect(r));
    time.measure([this] {
        SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(),
                                     static_cast<int>(update_rects_.size()));
    });
}

// Shows the last frame again in full, after the window was uncovered, resized or reset.
void SdlPlatform::redraw() {
    if (window_ == nullptr) return;
    picture_.forget_output();
    traced_display(WindowTrace::Kind::redraw, [this](DisplayTime& time) {
        if (path_ == PicturePath::framebuffer) {
            show_framebuffer(nullptr, time);
        } else {
            renderer_.show(time);
        }
    });
}

// Sends the framebuffer as it is, whole: the window lost its picture, the framebuffer did not.
// Should SDL have made another surface meanwhile, the picture is fitted to it anew.
void SdlPlatform::resend() {
    if (window_ == nullptr) return;
    traced_display(WindowTrace::Kind::redraw,
                   [this](DisplayTime& time) { show_framebuffer(nullptr, time); });
}

void SdlPlatform::toggle_fullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                            SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    redraw();
}

EventEffect SdlPlatform::handle_event(const SDL_Event& event, KeySink& keys) {
    switch (event.type) {
        case SDL_QUIT:  // the window closed, or SIGINT / SIGTERM
            return EventEffect::quit;
        case SDL_KEYDOWN:
            if (is_alt_enter(event.key.keysym) && event.key.repeat == 0) toggle_fullscreen();
            keys.send_key(sdl_key_input(event.key.keysym));
            note_key_queued(keys);
            return EventEffect::key_down;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                    set_minimised(true);
                    break;
                case SDL_WINDOWEVENT_HIDDEN:
                    set_hidden(true);
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                    set_hidden(false);
                    resend_due_ = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    set_minimised(false);
                    redraw_due_ = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    resend_due_ = true;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    redraw_due_ = true;
                    break;
                default:
                    break;
            }
            return EventEffect::none;
        case SDL_RENDER_DEVICE_RESET:  // the texture is lost with the device
            renderer_.reset_device();
            redraw_due_ = true;
            return EventEffect::none;
        case SDL_RENDER_TARGETS_RESET:
            redraw_due_ = true;
            return EventEffect::none;
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE:
            dropped_.drop_begins();
            return EventEffect::none;
        case SDL_DROPFILE: {
            const bool first = event.drop.file != nullptr && dropped_.offer(event.drop.file);
            SDL_free(event.drop.file);
            return first ? EventEffect::dropped : EventEffect::none;
        }
        default:
            if (gamepads_.take_event(event) && gamepads_.send_keys(now_ns(), keys))
                return EventEffect::key_down;
            return EventEffect::none;
    }
}

std::optional<WaitEnd> SdlPlatform::take_events(WakeOnKey wake, KeySink& keys) {
    return take_read_events(nullptr, wake, keys);
}

// Takes the events that SDL has read: those that came with the one it gave, or, after a poll of
// the X connection, whatever woke it (events, a signal). Handling an event may talk to the server
// and leave further events read but not yet translated, so SDL looks again until a look brings
// nothing. The key-downs read together are all sent before the wait ends. The window events
// among them that ask for the picture again (shown, exposed, resized: a window that opens or
// goes full screen sends all three) are answered by one redraw once they are taken; a window
// shown or uncovered has lost what it showed, but the framebuffer still holds it, and it is
// only sent again.
std::optional<WaitEnd> SdlPlatform::take_read_events(const SDL_Event* first, WakeOnKey wake,
                                                     KeySink& keys) {
    struct RedrawWhenDue {
        SdlPlatform& window;
        ~RedrawWhenDue() {
            if (!window.redraw_due_ && !window.resend_due_) return;
            if (window.redraw_due_ || window.path_ != PicturePath::framebuffer) {
                window.redraw();
            } else {
                window.resend();
            }
            window.redraw_due_ = false;
            window.resend_due_ = false;
        }
    } redraw_when_due{*this};
    bool key_down = false;
    const auto take = [&](const SDL_Event& event) {
        const EventEffect effect = handle_event(event, keys);
        key_down |= effect == EventEffect::key_down;
        return map_events(effect == EventEffect::quit, effect == EventEffect::dropped, false, wake);
    };
    if (first != nullptr)
        if (const std::optional<WaitEnd> end = take(*first)) return end;
    SDL_Event event{};
    bool took_any = true;
    while (took_any) {
        took_any = false;
        if (first == nullptr) SDL_PumpEvents();
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            took_any = true;
            if (const std::optional<WaitEnd> end = take(event)) return end;
        }
        if (first != nullptr) break;  // SDL's wait has pumped already
    }
    return map_events(false, false, key_down, wake);
}

std::optional<WaitEnd> SdlPlatform::wait_for_events(int64_t length_ns, int64_t end_raw_ns,
                                                    WakeOnKey wake, KeySink& keys) {
    if (connection_.found()) return poll_connection(length_ns, end_raw_ns, wake, keys);
    if (looks_for_events_) {
        const std::optional<WaitEnd> end = take_events(wake, keys);
        if (!end)
            std::this_thread::sleep_for(
                std::chrono::nanoseconds(std::min(length_ns, kEventLookNs)));
        return end;
    }
    SDL_Event event{};
    const int got =
        length_ns == kNoDeadline
            ? SDL_WaitEvent(&event)
            : SDL_WaitEventTimeout(
                  &event, static_cast<int>(std::min<int64_t>(length_ns / kNsPerMs, INT_MAX)));
    if (got == 0) return std::nullopt;
    return take_read_events(&event, wake, keys);
}

std::optional<WaitEnd> SdlPlatform::sleep_rest(int64_t /*until_ns*/, int64_t length_ns,
                                               WakeOnKey wake, KeySink& keys) {
    if (connection_.found()) return poll_connection(length_ns, raw_ns() + length_ns, wake, keys);
    std::this_thread::sleep_for(std::chrono::nanoseconds(length_ns));
    return std::nullopt;
}

// Under X11 both the event wait and the rest are a poll of the X connection, until the wait's end
// on the monotonic clock where there is a timer, else with a timeout in nanoseconds, and SDL
// reads what arrives. SDL's own wait counts in milliseconds, and whenever an event arrives during
// it SDL wakes itself through a second X connection; that message can reach the server after the
// window is gone, and Xlib then ends the program. Should the poll fail, the wait goes on looking
// every kEventLookNs.
std::optional<WaitEnd> SdlPlatform::poll_connection(int64_t length_ns, int64_t end_raw_ns,
                                                    WakeOnKey wake, KeySink& keys) {
    const int64_t poll_ns = std::min(length_ns, kLongestPollNs);
    const X11Connection::Poll polled =
        end_raw_ns != kNoDeadline ? connection_.poll_until(end_raw_ns - length_ns + poll_ns)
                                  : connection_.poll(poll_ns);
    if (polled == X11Connection::Poll::failed) {
        forget_connection();
        looks_for_events_ = true;
        return std::nullopt;
    }
    // A poll that ran out brought nothing to read, except at the end of a longest slice, where
    // the look for a missed signal is due, and while a gamepad needs SDL to pump its events.
    if (polled == X11Connection::Poll::ran_out && poll_ns < kLongestPollNs &&
        !gamepads_.need_pumping())
        return std::nullopt;
    return take_events(wake, keys);
}

// The waits go back to SDL's, or to looking every kEventLookNs, with their margin.
void SdlPlatform::forget_connection() {
    connection_.forget();
    waiting_.set_event_wait(kWakeMargin, kShortestEventWaitNs);
}

// SDL gives X11 the title through Xlib's conversions, which follow the process's character
// type; the program keeps the C locale, in which a title beyond Latin-1 ("—", "←") never reaches
// _NET_WM_NAME. A UTF-8 one is taken for the call, as SDL does for its input method.
void SdlPlatform::set_title(const std::string& title) {
    title_ = title;
    if (window_ == nullptr) return;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string kept = current != nullptr ? current : "C";
    const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    SDL_SetWindowTitle(window_, title_.c_str());
    if (utf8) std::setlocale(LC_CTYPE, kept.c_str());
}

}  // namespace

std::unique_ptr<Platform> make_window_platform(WindowStart start) {
    return std::make_unique<SdlPlatform>(start);
}

// The browser backend, run in the page's worker: frames go to the canvas the page handed over
// (an OffscreenCanvas), scaled here to the canvas's size in device pixels by the window
// backends' scaling code, and only the parts that changed; key-downs come from the page's
// messages (its canvas's keydown events, its touch buttons and the gamepads it reads), and the
// waits hand control back to the worker's event loop (Asyncify) until their deadline, a key-down or
// the page's return from hiding or freezing. This is the only file of the program that includes
// emscripten's headers.
#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/controls/held_controls.h"
#include "platform/scaling/window_picture.h"
#include "platform/web/web_keys.h"
#include "platform/window_core/held_clock.h"
#include "runtime/keyboard.h"

namespace {

constexpr double kNsPerMs = 1e6;
constexpr int kMaxPads = 4;
// Changed rectangles at most this many unchanged rows apart are put as one, and a frame is put
// in at most this many: a few larger puts cost less than many small ones.
constexpr int kBandGapRows = 16;
constexpr int kMaxBands = 8;
// The canvas's size until the page tells it (the page's picture box before its first layout),
// and its largest side: a larger box is shown by the browser from a canvas of this size.
constexpr int kFirstCanvasWidthPx = 640;
constexpr int kFirstCanvasHeightPx = 480;
constexpr int kMaxCanvasSidePx = 4096;

// A rectangle of the canvas to put, in pixels; the page reads four ints.
struct Band {
    int x_px = 0;
    int y_px = 0;
    int width_px = 0;
    int height_px = 0;
};
static_assert(sizeof(Band) == 4 * sizeof(int));

// What holds the run's clock: the page hidden, frozen by the browser (Page Lifecycle), or waiting
// for the player's first key or tap.
enum class HeldBy : unsigned { hidden = 1, frozen = 2, waiting_for_player = 4 };

// --- The worker side --------------------------------------------------------------------------
// The worker's glue (web/worker.js) sets Module.canvas to the page's canvas and may set
// Module.onFrameShown and Module.onRunEnded.

// The canvas's pixels are all opaque: a context without alpha is cheaper to show.
EM_JS(bool, js_have_canvas, (),
      { return !!(Module.canvas && Module.canvas.getContext('2d', {alpha : false})); });

// Puts the bands (x, y, width, height) of the canvas's RGBA pixels on it, all of them after the
// canvas has lost its pixels or taken a new size, and tells Module.onFrameShown: with the
// screen's own RGBA frame (screen_bytes long at screen, 0 when the frame is not traced) and the
// milliseconds its scaling took when shown is not zero, with null when the canvas was only drawn
// again. A frame with nothing changed is shown too: it puts nothing.
EM_JS(void, js_show_frame,
      (const uint32_t* rgba, int width_px, int height_px, const int* bands, int band_count,
       int shown, const uint32_t* screen, int screen_bytes, double scale_ms),
      {
          const canvas = Module.canvas;
          if (canvas.width != width_px || canvas.height != height_px) {
              canvas.width = width_px;
              canvas.height = height_px;
              Module.plummetRepaint = true;
          }
          // The pixels are read where they lie in the wasm memory, through one ImageData for as
          // long as that memory and the canvas's size stay as they are.
          let image = Module.plummetImage;
          if (!image || image.data.buffer != HEAPU8.buffer || image.data.byteOffset != rgba ||
              image.width != width_px || image.height != height_px) {
              const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width_px * height_px * 4);
              image = Module.plummetImage = new ImageData(bytes, width_px, height_px);
              Module.plummetContext = canvas.getContext('2d', {alpha : false});
          }
          const context = Module.plummetContext;
          if (Module.plummetRepaint) {
              Module.plummetRepaint = false;
              context.putImageData(image, 0, 0);
          } else {
              for (let i = 0; i < band_count; ++i) {
                  const band = (bands >> 2) + 4 * i;
                  context.putImageData(image, 0, 0, HEAP32[band], HEAP32[band + 1],
                                       HEAP32[band + 2], HEAP32[band + 3]);
              }
          }
          let frame = null;
          if (shown) {
              const pixels = screen ? HEAPU8.slice(screen, screen + screen_bytes) : null;
              frame = {pixels : pixels, scaleMs : scale_ms};
          }
          if (Module.onFrameShown) Module.onFrameShown(context, frame);
      });

// Whether the page asked for every frame shown (Module.plummetTraced, set by the worker's glue).
EM_JS(bool, js_traced, (), { return !!Module.plummetTraced; });

// A canvas whose pixels the browser dropped (a lost 2D context) is put whole at the next frame.
EM_JS(void, js_listen_for_canvas, (), {
    if (Module.canvas.addEventListener)
        Module.canvas.addEventListener(
            'contextrestored', function() { Module.plummetRepaint = true; });
});

// The display's start-up state: a blank (black) screen.
EM_JS(void, js_blank_screen, (), {
    const context = Module.canvas.getContext('2d', {alpha : false});
    context.fillStyle = '#000';
    context.fillRect(0, 0, Module.canvas.width, Module.canvas.height);
    if (Module.onFrameShown) Module.onFrameShown(context, null);
});

// Gives control back to the page until the timeout (none when negative) or js_wake. The
// JavaScript bodies use no arrow functions, which clang-format would split.
EM_ASYNC_JS(void, js_wait, (double timeout_ms), {
    await new Promise(function(resolve) {
        let timer = 0;
        const wake = function() {
            clearTimeout(timer);
            Module.plummetWake = null;
            resolve();
        };
        if (timeout_ms >= 0) timer = setTimeout(wake, timeout_ms);
        Module.plummetWake = wake;
    });
});

// Ends a running js_wait at once; it resumes once the current event handler has returned.
EM_JS(void, js_wake, (), {
    if (Module.plummetWake) Module.plummetWake();
});

// Local time of day in hundredths of a second since midnight.
EM_JS(int, js_local_hundredths, (), {
    const now = new Date();
    return ((now.getHours() * 60 + now.getMinutes()) * 60 + now.getSeconds()) * 100 +
           Math.floor(now.getMilliseconds() / 10);
});

EM_JS(void, js_run_ended, (), {
    if (Module.onRunEnded) Module.onRunEnded();
});

EM_JS(void, js_replay_position,
      (double at_ms, double length_ms, int frame, int speed_log2, int paused), {
          if (Module.onReplayPosition)
              Module.onReplayPosition(at_ms, length_ms, frame, speed_log2, paused != 0);
      });

// --- The backend ------------------------------------------------------------------------------

class WebPlatform final : public Platform {
  public:
    WebPlatform() { picture_.set_scale(ScaleMode::sharp); }

    bool open_display() override;
    void close_display() override;
    void present(const Frame& frame) override;
    int64_t now_ns() override;
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) override;
    TimeOfDay time_of_day() override;

    // A key-down on the page's canvas.
    void take_key_down(std::string_view code, std::string_view key, WebModifiers modifiers);
    // The page's touch buttons held now (ControlSet bits).
    void set_touch_controls(ControlSet held);
    // What the gamepad in a slot holds, or none there.
    void set_pad(int slot, std::optional<PadReading> reading);
    // The page's Pause button: the Pause key's hold.
    void press_pause();
    // Holds the clock, or lets it go on, for one reason, as of the page's time at_ns (a message
    // may come late: a frozen page's worker takes it only after the page has resumed); the
    // clock runs while nothing holds it.
    // Ends the running wait at once, as if a key-down had come.
    void poke() {
        poked_ = true;
        js_wake();
    }
    void set_held(HeldBy reason, bool held, int64_t at_ns);
    // The canvas's size in device pixels, as the page lays it out: the picture is scaled to it,
    // and drawn again at once when one is up.
    void set_canvas_size(int width_px, int height_px);
    // How the picture is scaled; drawn again at once when one is up.
    void set_scale(ScaleMode mode);

  private:
    bool held_by(HeldBy reason) const { return (held_by_ & static_cast<unsigned>(reason)) != 0; }

    // Hands the key-downs of the held controls (touch and gamepads) that fall due to the key
    // queue, waking a wait that ends on keys.
    void take_controls();
    // Takes what the touch buttons or a gamepad now hold.
    void controls_changed();
    // What the touch buttons and the gamepads hold now.
    ControlSet controls_held();
    void note_key_down();
    // Fits the picture to the canvas's size told last; true when the canvas is to be put whole.
    bool fit_canvas();
    // Puts the rectangles of the canvas that changed in a few bands, then tells the glue.
    void put(const std::vector<PixelRect>& changed, bool whole, const Frame* shown,
             double scale_ms);
    // Draws the picture again, at once, when one is up.
    void repaint();

    bool listening_ = false;  // for the canvas's loss of its pixels
    bool traced_ = false;     // the glue is sent the screen's own frames
    // The canvas's pixels (RGBA), the picture scaled into them and letterboxed, and its size.
    WindowPicture picture_{PixelOrder::rgba_bytes};
    std::vector<uint32_t> canvas_pixels_;
    int canvas_width_px_ = 0;
    int canvas_height_px_ = 0;
    int wanted_width_px_ = kFirstCanvasWidthPx;  // the size the page told last
    int wanted_height_px_ = kFirstCanvasHeightPx;
    bool picture_up_ = false;            // a frame is on the canvas
    std::vector<uint32_t> screen_rgba_;  // the frame shown, unscaled, when traced
    std::array<Band, kMaxBands> bands_{};
    // The clock stands still while anything holds it (HeldBy bits), so that no wait ends unseen
    // and the run's time starts with the player: one hold of the window core's clock.
    unsigned held_by_ = 0;
    HeldClock clock_;
    int64_t last_read_ns_ = 0;  // the page's time when the clock was last read
    // Set by every key-down; a wait that is woken by keys clears it as it begins.
    bool key_arrived_ = false;
    bool waiting_for_key_ = false;
    bool poked_ = false;  // wake_wait: the running wait returns at once
    ControlSet touch_;
    std::array<std::optional<PadReading>, kMaxPads> pad_readings_{};
    std::array<PadControls, kMaxPads> pads_{};
    HeldControls controls_;
    KeySink* keys_ = nullptr;  // the running wait's
};

bool WebPlatform::open_display() {
    if (!js_have_canvas()) return false;
    if (!listening_) js_listen_for_canvas();
    listening_ = true;
    traced_ = js_traced();
    return true;
}

void WebPlatform::take_key_down(std::string_view code, std::string_view key,
                                WebModifiers modifiers) {
    // Auto-repeats are key-downs like any other, as on the PC. A key-down between runs, when no
    // wait has given control back to the worker, is for no one, and so is one before the
    // player's start.
    if (keys_ == nullptr || held_by(HeldBy::waiting_for_player)) return;
    keys_->send_key(web_key_input(code, key, modifiers));
    note_key_down();
}

void WebPlatform::note_key_down() {
    key_arrived_ = true;
    if (waiting_for_key_) js_wake();
}

void WebPlatform::set_touch_controls(ControlSet held) {
    touch_ = held;
    controls_changed();
}

void WebPlatform::set_pad(int slot, std::optional<PadReading> reading) {
    if (slot < 0 || slot >= kMaxPads) return;
    pad_readings_[slot] = reading;
    if (!reading) pads_[slot] = PadControls{};  // a pad plugged in later starts afresh
    controls_changed();
}

void WebPlatform::controls_changed() {
    take_controls();
    js_wake();  // the running wait works out its timeout afresh, for the repeats of a steer
}

void WebPlatform::press_pause() {
    if (keys_ == nullptr || held_by(HeldBy::waiting_for_player)) return;
    keys_->send_key(web_key_input("Pause", "Pause", {}));
    note_key_down();
}

ControlSet WebPlatform::controls_held() {
    ControlSet held = touch_;
    for (int i = 0; i < kMaxPads; ++i)
        if (pad_readings_[i]) held = held | pads_[i].read(*pad_readings_[i]);
    return held;
}

void WebPlatform::take_controls() {
    // While the clock is held (before the player's start too) the controls give nothing.
    const ControlSet held = clock_.held() ? ControlSet{} : controls_held();
    if (keys_ != nullptr && send_control_keys(controls_, now_ns(), held, *keys_) > 0)
        note_key_down();
}

// The page's monotonic clock, in nanoseconds.
int64_t page_ns() {
    return static_cast<int64_t>(emscripten_get_now() * kNsPerMs);
}

void WebPlatform::set_held(HeldBy reason, bool held, int64_t at_ns) {
    const auto bit = static_cast<unsigned>(reason);
    held_by_ = held ? held_by_ | bit : held_by_ & ~bit;
    // What the player holds as the run starts (the gamepad button that started it) is the
    // page's: it gives the game nothing until it is let go.
    if (reason == HeldBy::waiting_for_player && !held) controls_.hold_silently(controls_held());
    if (clock_.held() == (held_by_ != 0)) return;
    // Held from view, for the clock, while any reason holds it; never earlier than a time the
    // clock has already given, so that it never goes back.
    const int64_t now = page_ns();
    clock_.set_hidden(held_by_ != 0, std::clamp(at_ns, std::min(last_read_ns_, now), now));
    js_wake();  // the running wait works out its timeout afresh
}

void WebPlatform::close_display() {
    js_blank_screen();
    picture_.forget_output();
    picture_up_ = false;
}

void WebPlatform::set_canvas_size(int width_px, int height_px) {
    wanted_width_px_ = std::clamp(width_px, 1, kMaxCanvasSidePx);
    wanted_height_px_ = std::clamp(height_px, 1, kMaxCanvasSidePx);
    repaint();
}

void WebPlatform::set_scale(ScaleMode mode) {
    picture_.set_scale(mode);
    repaint();
}

void WebPlatform::repaint() {
    if (!picture_up_) return;
    fit_canvas();
    put({}, true, nullptr, 0);
}

bool WebPlatform::fit_canvas() {
    if (wanted_width_px_ != canvas_width_px_ || wanted_height_px_ != canvas_height_px_) {
        // A size whose pixels the memory cannot hold leaves the canvas at the size it has, which
        // the browser then stretches to the box.
        try {
            std::vector<uint32_t> pixels(static_cast<size_t>(wanted_width_px_) * wanted_height_px_);
            canvas_pixels_.swap(pixels);
            canvas_width_px_ = wanted_width_px_;
            canvas_height_px_ = wanted_height_px_;
        } catch (const std::bad_alloc&) {
            if (canvas_pixels_.empty()) {
                canvas_pixels_.assign(
                    static_cast<size_t>(kFirstCanvasWidthPx) * kFirstCanvasHeightPx, 0);
                canvas_width_px_ = kFirstCanvasWidthPx;
                canvas_height_px_ = kFirstCanvasHeightPx;
            }
        }
    }
    return picture_.fit(canvas_pixels_.data(), canvas_width_px_, canvas_height_px_,
                        canvas_width_px_);
}

void WebPlatform::put(const std::vector<PixelRect>& changed, bool whole, const Frame* shown,
                      double scale_ms) {
    int band_count = 0;
    if (whole) {
        bands_[band_count++] = {0, 0, canvas_width_px_, canvas_height_px_};
    } else {
        for (const PixelRect& r : changed) {
            Band* last = band_count > 0 ? &bands_[band_count - 1] : nullptr;
            const bool near =
                last != nullptr && r.top_px - (last->y_px + last->height_px) <= kBandGapRows;
            if (last == nullptr || (!near && band_count < kMaxBands)) {
                bands_[band_count++] = {r.left_px, r.top_px, r.width_px, r.height_px};
                continue;
            }
            const int left = std::min(last->x_px, r.left_px);
            const int right = std::max(last->x_px + last->width_px, r.left_px + r.width_px);
            const int bottom = std::max(last->y_px + last->height_px, r.top_px + r.height_px);
            *last = {left, last->y_px, right - left, bottom - last->y_px};
        }
    }
    const uint32_t* screen = nullptr;
    if (shown != nullptr && traced_) {
        screen_rgba_.resize(static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx);
        expand_frame(*shown, PixelOrder::rgba_bytes, screen_rgba_.data(), kScreenWidthPx);
        screen = screen_rgba_.data();
    }
    constexpr int kScreenBytes = kScreenWidthPx * kScreenHeightPx * 4;
    js_show_frame(canvas_pixels_.data(), canvas_width_px_, canvas_height_px_, &bands_[0].x_px,
                  band_count, shown != nullptr ? 1 : 0, screen, kScreenBytes, scale_ms);
}

// Scales into the canvas's pixels only what differs from the frame shown before (the scaling
// code compares the rows that the frame says may have changed) and puts only those rectangles.
// A frame like the one shown puts nothing.
void WebPlatform::present(const Frame& frame) {
    if (frame.pixels == nullptr) return;
    const double start_ms = emscripten_get_now();
    const bool whole = fit_canvas();
    const std::vector<PixelRect>& changed = picture_.write(frame);
    const double scale_ms = emscripten_get_now() - start_ms;
    picture_up_ = true;
    put(changed, whole, &frame, scale_ms);
}

int64_t WebPlatform::now_ns() {
    last_read_ns_ = page_ns();
    return clock_.now_ns(last_read_ns_);
}

WaitEnd WebPlatform::wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) {
    // Key events come only while a wait has given control back to the page; one sent in an
    // earlier call has had its effect already.
    keys_ = &keys;
    key_arrived_ = false;
    waiting_for_key_ = wake == WakeOnKey::yes;
    for (;;) {
        take_controls();
        if (waiting_for_key_ && key_arrived_) break;
        if (std::exchange(poked_, false)) {
            key_arrived_ = true;  // woken to look afresh, as by a key-down
            break;
        }
        const int64_t now = now_ns();
        if (now >= deadline_ns) break;
        // Until the deadline or the next repeat of a held steer, and gamepads are read often.
        const int64_t until_ns =
            std::min(deadline_ns, controls_.next_repeat_ns(keys.queued_keys()));
        double timeout_ms = -1;  // held, or nothing timed: only a wake ends the wait
        if (!clock_.held() && until_ns != kNoDeadline)
            timeout_ms = std::ceil(static_cast<double>(until_ns - now) / kNsPerMs);
        js_wait(timeout_ms);
    }
    const bool by_key = waiting_for_key_ && key_arrived_;
    waiting_for_key_ = false;
    keys_ = nullptr;
    return by_key ? WaitEnd::key_down : WaitEnd::deadline;
}

TimeOfDay WebPlatform::time_of_day() {
    return time_of_day_at(js_local_hundredths());
}

// The page's one platform.
WebPlatform& the_platform() {
    static WebPlatform platform;
    return platform;
}

}  // namespace

Platform& web_platform() {
    return the_platform();
}

void take_key_down(std::string_view code, std::string_view key, WebModifiers modifiers) {
    the_platform().take_key_down(code, key, modifiers);
}

void set_pad(int slot, std::optional<PadReading> reading) {
    the_platform().set_pad(slot, reading);
}

void set_page_hidden(bool hidden, double at_ms) {
    the_platform().set_held(HeldBy::hidden, hidden, static_cast<int64_t>(at_ms * kNsPerMs));
}

void set_touch_controls(unsigned bits) {
    the_platform().set_touch_controls(ControlSet::from_bits(bits));
}

void press_pause() {
    the_platform().press_pause();
}

void set_page_frozen(bool frozen, double at_ms) {
    the_platform().set_held(HeldBy::frozen, frozen, static_cast<int64_t>(at_ms * kNsPerMs));
}

void set_waiting_for_player(bool waiting) {
    the_platform().set_held(HeldBy::waiting_for_player, waiting, page_ns());
}

void set_canvas_size(int width_px, int height_px) {
    the_platform().set_canvas_size(width_px, height_px);
}

void set_scale(ScaleMode mode) {
    the_platform().set_scale(mode);
}

void report_run_ended() {
    js_run_ended();
}

void report_replay_position(double at_ms, double length_ms, int frame, int speed_log2,
                            bool paused) {
    js_replay_position(at_ms, length_ms, frame, speed_log2, paused ? 1 : 0);
}

void wake_wait() {
    the_platform().poke();
}

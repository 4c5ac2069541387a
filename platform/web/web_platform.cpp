// The browser backend: frames go to the page's 640 x 350 canvas (only the rows that changed),
// key-downs come from the canvas's keydown events, the page's touch buttons and gamepads (the
// Gamepad API's standard mapping, read in the waits), and the waits hand control back to the page
// (Asyncify) until their deadline, a key-down or the page's return from hiding or freezing.
// This is the only file of the program that includes emscripten's headers.
#include "platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/controls/held_controls.h"
#include "platform/web/web_keys.h"
#include "platform/window_core/held_clock.h"
#include "runtime/keyboard.h"

namespace {

constexpr const char* kCanvasSelector = "#screen";
constexpr double kNsPerMs = 1e6;
// Gamepads are read this often while a wait runs and one is connected.
constexpr double kPadPollMs = 16;
constexpr int kMaxPads = 4;
// Changed rows at most this many unchanged rows apart are put as one rectangle, and a frame is
// put in at most this many: a few larger puts cost less than many small ones.
constexpr int kBandGapRows = 16;
constexpr int kMaxBands = 8;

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

// --- The page side ----------------------------------------------------------------------------
// The page hands its canvas over as Module.canvas and may set Module.onRunEnded.

EM_JS(bool, js_have_canvas, (), { return !!(Module.canvas && Module.canvas.getContext('2d')); });

// Shows a frame: puts the bands (x, y, width, height) of the 640 x 350 RGBA pixels on the canvas,
// all of them after the canvas has lost its pixels, and counts the frame in Module.framesShown
// (a frame with nothing changed is shown too: it puts nothing). The first picture of the page is
// marked for the page-load measurement.
EM_JS(void, js_show_frame,
      (const uint32_t* rgba, int width_px, int height_px, const int* bands, int band_count), {
          // The pixels are read where they lie in the wasm memory, through one ImageData for as
          // long as that memory stays where it is.
          let image = Module.plummetImage;
          if (!image || image.data.buffer != HEAPU8.buffer || image.data.byteOffset != rgba) {
              const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width_px * height_px * 4);
              image = Module.plummetImage = new ImageData(bytes, width_px, height_px);
              Module.plummetContext = Module.canvas.getContext('2d');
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
          Module.framesShown = (Module.framesShown || 0) + 1;
          if (!Module.firstPictureShown) {
              Module.firstPictureShown = true;
              performance.mark('plummet-first-picture');
          }
      });

// A canvas whose pixels the browser dropped (a lost 2D context) is put whole at the next frame.
EM_JS(void, js_listen_for_canvas, (), {
    Module.canvas.addEventListener(
        'contextrestored', function() { Module.plummetRepaint = true; });
});

// The display's start-up state: a blank (black) screen.
EM_JS(void, js_blank_screen, (), {
    const context = Module.canvas.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, Module.canvas.width, Module.canvas.height);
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

// Reads the connected gamepads of the standard mapping into slots by their index: the buttons
// as bits (1 d-pad left, 2 d-pad right, 4 south, 8 east, 16 west; -1 for an empty slot) and
// the left stick's x. Returns whether any gamepad is connected.
EM_JS(bool, js_read_pads, (int* buttons, float* stick_x, int slots), {
    for (let i = 0; i < slots; ++i)
        HEAP32[(buttons >> 2) + i] = -1;
    // The browser lists no gamepad before its first gamepadconnected event.
    if (!navigator.getGamepads || !Module.plummetPadSeen) return false;
    let any = false;
    for (const pad of navigator.getGamepads()) {
        if (!pad || !pad.connected || pad.mapping != 'standard') continue;
        any = true;
        if (pad.index < 0 || pad.index >= slots) continue;
        const pressed = function(i) {
            return pad.buttons[i] && pad.buttons[i].pressed ? 1 : 0;
        };
        HEAP32[(buttons >> 2) + pad.index] =
            pressed(14) | pressed(15) << 1 | pressed(0) << 2 | pressed(1) << 3 | pressed(2) << 4;
        HEAPF32[(stick_x >> 2) + pad.index] = pad.axes.length > 0 ? pad.axes[0] : 0;
    }
    return any;
});

// A gamepad that is plugged in (or first used) ends the running wait, which then reads it.
EM_JS(void, js_listen_for_pads, (), {
    window.addEventListener(
        'gamepadconnected', function() {
            Module.plummetPadSeen = true;
            if (Module.plummetWake) Module.plummetWake();
        });
});

EM_JS(void, js_run_ended, (), {
    if (Module.onRunEnded) Module.onRunEnded();
});

// --- The backend ------------------------------------------------------------------------------

class WebPlatform final : public Platform {
  public:
    // Registers the canvas's key handler and the page's visibility handler, once.
    void attach();

    bool open_display() override { return js_have_canvas(); }
    void close_display() override;
    void present(const Frame& frame) override;
    int64_t now_ns() override;
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) override;
    TimeOfDay time_of_day() override;

    // The page's touch buttons held now (ControlSet bits).
    void set_touch_controls(ControlSet held);
    // The page's Pause button: the Pause key's hold.
    void press_pause();
    // Holds the clock, or lets it go on, for one reason; it runs while nothing holds it.
    void set_held(HeldBy reason, bool held);

  private:
    static EM_BOOL on_key_down(int event_type, const EmscriptenKeyboardEvent* event, void* self);
    static EM_BOOL on_visibility(int event_type, const EmscriptenVisibilityChangeEvent* event,
                                 void* self);
    bool held_by(HeldBy reason) const { return (held_by_ & static_cast<unsigned>(reason)) != 0; }

    // Reads the gamepads and hands the key-downs of the held controls that fall due to the
    // key queue, waking a wait that ends on keys.
    void take_controls();
    void note_key_down();

    bool attached_ = false;
    // What the canvas shows, as colour indices under a palette and as its RGBA pixels (valid
    // once a whole frame is on it).
    std::vector<ColorIndex> shown_pixels_ =
        std::vector<ColorIndex>(kScreenWidthPx * kScreenHeightPx);
    std::array<uint32_t, 16> shown_rgb_{};
    std::vector<uint32_t> shown_rgba_ = std::vector<uint32_t>(kScreenWidthPx * kScreenHeightPx);
    bool shown_valid_ = false;
    std::array<Band, kMaxBands> bands_{};
    // The clock stands still while anything holds it (HeldBy bits), so that no wait ends unseen
    // and the run's time starts with the player: one hold of the window core's clock.
    unsigned held_by_ = 0;
    HeldClock clock_;
    // Set by every key-down; a wait that is woken by keys clears it as it begins.
    bool key_arrived_ = false;
    bool waiting_for_key_ = false;
    ControlSet touch_;
    std::array<PadControls, kMaxPads> pads_{};
    bool pads_connected_ = false;
    HeldControls controls_;
    KeySink* keys_ = nullptr;  // the running wait's
};

void WebPlatform::attach() {
    if (attached_) return;
    attached_ = true;
    emscripten_set_keydown_callback(kCanvasSelector, this, true, on_key_down);
    emscripten_set_visibilitychange_callback(this, false, on_visibility);
    js_listen_for_pads();
    js_listen_for_canvas();
    EmscriptenVisibilityChangeEvent status{};
    if (emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS)
        set_held(HeldBy::hidden, status.hidden != 0);
}

EM_BOOL WebPlatform::on_key_down(int, const EmscriptenKeyboardEvent* event, void* self) {
    auto& platform = *static_cast<WebPlatform*>(self);
    const WebModifiers modifiers{event->shiftKey != 0, event->ctrlKey != 0, event->altKey != 0,
                                 event->metaKey != 0};
    // Auto-repeats are key-downs like any other, as on the PC. A key-down between runs, when no
    // wait has given control back to the page, is for no one, and so is the key that starts the
    // run: the page's, not the game's.
    if (platform.keys_ != nullptr && !platform.held_by(HeldBy::waiting_for_player)) {
        platform.keys_->send_key(web_key_input(event->code, event->key, modifiers));
        platform.note_key_down();
    }
    // true: the page must not act on the key (no scrolling by space or the arrows).
    return !browser_keeps_key(event->code, modifiers);
}

EM_BOOL WebPlatform::on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    static_cast<WebPlatform*>(self)->set_held(HeldBy::hidden, event->hidden != 0);
    return false;
}

void WebPlatform::note_key_down() {
    key_arrived_ = true;
    if (waiting_for_key_) js_wake();
}

void WebPlatform::set_touch_controls(ControlSet held) {
    touch_ = held;
    take_controls();
    js_wake();  // the running wait works out its timeout afresh, for the repeats of a steer
}

void WebPlatform::press_pause() {
    if (keys_ == nullptr || held_by(HeldBy::waiting_for_player)) return;
    keys_->send_key(web_key_input("Pause", "Pause", {}));
    note_key_down();
}

void WebPlatform::take_controls() {
    // Before the player's start the controls give nothing, and none is counted as held.
    ControlSet held = held_by(HeldBy::waiting_for_player) ? ControlSet{} : touch_;
    pads_connected_ = false;
    if (!clock_.held()) {
        std::array<int, kMaxPads> buttons{};
        std::array<float, kMaxPads> stick_x{};
        pads_connected_ = js_read_pads(buttons.data(), stick_x.data(), kMaxPads);
        for (int i = 0; i < kMaxPads; ++i) {
            if (buttons[i] < 0) continue;
            const auto bits = static_cast<unsigned>(buttons[i]);
            held = held | pads_[i].read({.dpad_left = (bits & 1) != 0,
                                         .dpad_right = (bits & 2) != 0,
                                         .south = (bits & 4) != 0,
                                         .east = (bits & 8) != 0,
                                         .west = (bits & 16) != 0,
                                         .stick_x = stick_x[i]});
        }
    }
    if (keys_ != nullptr && send_control_keys(controls_, now_ns(), held, *keys_) > 0)
        note_key_down();
}

// The page's monotonic clock, in nanoseconds.
int64_t page_ns() {
    return static_cast<int64_t>(emscripten_get_now() * kNsPerMs);
}

void WebPlatform::set_held(HeldBy reason, bool held) {
    const auto bit = static_cast<unsigned>(reason);
    held_by_ = held ? held_by_ | bit : held_by_ & ~bit;
    if (clock_.held() == (held_by_ != 0)) return;
    // Held from view, for the clock, while any reason holds it.
    clock_.set_hidden(held_by_ != 0, page_ns());
    js_wake();  // the running wait works out its timeout afresh
}

void WebPlatform::close_display() {
    js_blank_screen();
    shown_valid_ = false;
}

// The first and last byte of a row that differ, compared eight at a time; false when none does.
bool changed_span(const ColorIndex* row, const ColorIndex* shown, int& left, int& right) {
    constexpr int kWordBytes = sizeof(uint64_t);
    static_assert(kScreenWidthPx % kWordBytes == 0);
    const auto word = [](const ColorIndex* bytes, int at) {
        uint64_t value = 0;
        std::memcpy(&value, bytes + at, kWordBytes);
        return value;
    };
    int first = 0;
    while (first < kScreenWidthPx && word(row, first) == word(shown, first))
        first += kWordBytes;
    if (first == kScreenWidthPx) return false;
    int last = kScreenWidthPx - kWordBytes;
    while (word(row, last) == word(shown, last))
        last -= kWordBytes;
    left = first;
    while (row[left] == shown[left])
        ++left;
    right = last + kWordBytes - 1;
    while (row[right] == shown[right])
        --right;
    return true;
}

// Puts on the canvas only what differs from what it shows: the changed part of each changed
// row is turned into RGBA, and the rows are put in a few bands. A frame like the one shown puts
// nothing.
void WebPlatform::present(const Frame& frame) {
    if (frame.pixels == nullptr) return;
    // A new palette changes every pixel that shows a changed entry: the whole frame is put.
    const bool whole = !shown_valid_ || frame.rgb != shown_rgb_;
    std::array<uint32_t, 16> words{};
    for (int i = 0; i < 16; ++i)
        words[i] = output_word(frame.rgb[i], PixelOrder::rgba_bytes);
    int band_count = 0;
    for (int y = 0; y < kScreenHeightPx; ++y) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(y) * kScreenWidthPx;
        const ColorIndex* row = frame.pixels + at;
        int left = 0;
        int right = kScreenWidthPx - 1;
        if (!whole && !changed_span(row, shown_pixels_.data() + at, left, right)) continue;
        for (int x = left; x <= right; ++x)
            shown_rgba_[at + x] = words[row[x] & 15];
        std::memcpy(shown_pixels_.data() + at + left, row + left, right - left + 1);
        Band* last = band_count > 0 ? &bands_[band_count - 1] : nullptr;
        const bool near = last != nullptr && y - (last->y_px + last->height_px) <= kBandGapRows;
        if (last == nullptr || (!near && band_count < kMaxBands)) {
            bands_[band_count++] = {left, y, right - left + 1, 1};
            continue;
        }
        const int band_left = std::min(last->x_px, left);
        const int band_right = std::max(last->x_px + last->width_px - 1, right);
        *last = {band_left, last->y_px, band_right - band_left + 1, y - last->y_px + 1};
    }
    shown_rgb_ = frame.rgb;
    shown_valid_ = true;
    js_show_frame(shown_rgba_.data(), kScreenWidthPx, kScreenHeightPx, &bands_[0].x_px, band_count);
}

int64_t WebPlatform::now_ns() {
    return clock_.now_ns(page_ns());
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
        const int64_t now = now_ns();
        if (now >= deadline_ns) break;
        // Until the deadline or the next repeat of a held steer, and gamepads are read often.
        const int64_t until_ns =
            std::min(deadline_ns, controls_.next_repeat_ns(keys.queued_keys()));
        double timeout_ms = -1;  // held, or nothing timed: only a wake ends the wait
        if (!clock_.held() && until_ns != kNoDeadline)
            timeout_ms = std::ceil(static_cast<double>(until_ns - now) / kNsPerMs);
        if (!clock_.held() && pads_connected_ && (timeout_ms < 0 || timeout_ms > kPadPollMs))
            timeout_ms = kPadPollMs;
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

}  // namespace

Platform& attach_web_platform() {
    static WebPlatform platform;
    platform.attach();
    return platform;
}

void set_touch_controls(unsigned bits) {
    static_cast<WebPlatform&>(attach_web_platform())
        .set_touch_controls(ControlSet::from_bits(bits));
}

void press_pause() {
    static_cast<WebPlatform&>(attach_web_platform()).press_pause();
}

void set_page_frozen(bool frozen) {
    static_cast<WebPlatform&>(attach_web_platform()).set_held(HeldBy::frozen, frozen);
}

void set_waiting_for_player(bool waiting) {
    static_cast<WebPlatform&>(attach_web_platform()).set_held(HeldBy::waiting_for_player, waiting);
}

void report_run_ended() {
    js_run_ended();
}

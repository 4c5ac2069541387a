// The browser backend: frames go to the page's 640 x 350 canvas, key-downs come from the
// canvas's keydown events, and the waits hand control back to the page (Asyncify) until their
// deadline, a key-down or the tab's return from hiding.
// This is the only file of the program that includes emscripten's headers.
#include "platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <vector>

#include "platform/web/web_keys.h"
#include "runtime/keyboard.h"

namespace {

constexpr const char* kCanvasSelector = "#screen";
constexpr double kNsPerMs = 1e6;

// --- The page side ----------------------------------------------------------------------------
// The page hands its canvas over as Module.canvas and may set Module.onRunEnded.

EM_JS(bool, js_have_canvas, (), { return !!(Module.canvas && Module.canvas.getContext('2d')); });

// Puts 640 x 350 RGBA pixels on the canvas; the first picture of the page is marked for the
// page-load measurement.
EM_JS(void, js_show_frame, (const uint32_t* rgba, int width_px, int height_px), {
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width_px * height_px * 4);
    Module.canvas.getContext('2d').putImageData(new ImageData(bytes, width_px, height_px), 0, 0);
    if (!Module.firstPictureShown) {
        Module.firstPictureShown = true;
        performance.mark('plummet-first-picture');
    }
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

EM_JS(void, js_run_ended, (), {
    if (Module.onRunEnded) Module.onRunEnded();
});

// --- The backend ------------------------------------------------------------------------------

class WebPlatform final : public Platform {
  public:
    // Registers the canvas's key handler and the page's visibility handler, once.
    void attach();

    bool open_display() override { return js_have_canvas(); }
    void close_display() override { js_blank_screen(); }
    void present(const Frame& frame) override;
    int64_t now_ns() override;
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake) override;
    TimeOfDay time_of_day() override;

  private:
    static EM_BOOL on_key_down(int event_type, const EmscriptenKeyboardEvent* event, void* self);
    static EM_BOOL on_visibility(int event_type, const EmscriptenVisibilityChangeEvent* event,
                                 void* self);
    void set_hidden(bool hidden);

    bool attached_ = false;
    std::vector<uint32_t> rgba_ = std::vector<uint32_t>(kScreenWidthPx * kScreenHeightPx);
    // The clock stands still while the page is hidden, so that no wait ends unseen.
    bool hidden_ = false;
    double hidden_since_ms_ = 0;
    double hidden_total_ms_ = 0;
    // Set by every key-down; a wait that is woken by keys clears it as it begins.
    bool key_arrived_ = false;
    bool waiting_for_key_ = false;
};

void WebPlatform::attach() {
    if (attached_) return;
    attached_ = true;
    emscripten_set_keydown_callback(kCanvasSelector, this, true, on_key_down);
    emscripten_set_visibilitychange_callback(this, false, on_visibility);
    EmscriptenVisibilityChangeEvent status{};
    if (emscripten_get_visibility_status(&status) == EMSCRIPTEN_RESULT_SUCCESS)
        set_hidden(status.hidden);
}

EM_BOOL WebPlatform::on_key_down(int, const EmscriptenKeyboardEvent* event, void* self) {
    auto& platform = *static_cast<WebPlatform*>(self);
    const WebModifiers modifiers{event->shiftKey != 0, event->ctrlKey != 0, event->altKey != 0,
                                 event->metaKey != 0};
    // Auto-repeats are key-downs like any other, as on the PC.
    deliver_key(web_key_input(event->code, event->key, modifiers));
    platform.key_arrived_ = true;
    if (platform.waiting_for_key_) js_wake();
    // true: the page must not act on the key (no scrolling by space or the arrows).
    return !browser_keeps_key(event->code, modifiers);
}

EM_BOOL WebPlatform::on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    static_cast<WebPlatform*>(self)->set_hidden(event->hidden != 0);
    js_wake();  // the running wait works out its timeout afresh
    return false;
}

void WebPlatform::set_hidden(bool hidden) {
    if (hidden == hidden_) return;
    const double now_ms = emscripten_get_now();
    if (hidden) {
        hidden_since_ms_ = now_ms;
    } else {
        hidden_total_ms_ += now_ms - hidden_since_ms_;
    }
    hidden_ = hidden;
}

void WebPlatform::present(const Frame& frame) {
    if (frame.pixels == nullptr) return;
    expand_frame(frame, PixelOrder::rgba_bytes, rgba_.data(), kScreenWidthPx);
    js_show_frame(rgba_.data(), kScreenWidthPx, kScreenHeightPx);
}

int64_t WebPlatform::now_ns() {
    const double now_ms = emscripten_get_now();
    const double visible_ms = (hidden_ ? hidden_since_ms_ : now_ms) - hidden_total_ms_;
    return static_cast<int64_t>(visible_ms * kNsPerMs);
}

WaitEnd WebPlatform::wait_until(int64_t deadline_ns, WakeOnKey wake) {
    // Key events come only while a wait has given control back to the page; one handed over in
    // an earlier call has had its effect already.
    key_arrived_ = false;
    waiting_for_key_ = wake == WakeOnKey::yes;
    for (;;) {
        if (waiting_for_key_ && key_arrived_) break;
        const int64_t now = now_ns();
        if (now >= deadline_ns) break;
        double timeout_ms = -1;  // hidden, or no deadline: only a wake ends the wait
        if (!hidden_ && deadline_ns != kNoDeadline)
            timeout_ms = std::ceil(static_cast<double>(deadline_ns - now) / kNsPerMs);
        js_wait(timeout_ms);
    }
    const bool by_key = waiting_for_key_ && key_arrived_;
    waiting_for_key_ = false;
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

void report_run_ended() {
    js_run_ended();
}

// The Win32 window backend: shows each frame letterboxed at 4:3 in a resizable window through a
// DIB section of the window's size, into which the shared picture (platform/scaling) scales the
// frame on the CPU; turns key and character messages into PC key inputs; and waits on the message
// queue and a high-resolution waitable timer between frames, reading XInput's gamepads as they go
// (win32_gamepads.h). Alt+Enter switches to a borderless window over the whole monitor and back.
// What it shares with the other window backends is platform/window_core/window_platform.h. The
// files of this folder are the only ones of the program that include Windows' API.
#include <windows.h>
// After windows.h, whose types they use.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_console.h"
#include "platform/win32/win32_framebuffer.h"
#include "platform/win32/win32_gamepads.h"
#include "platform/win32/win32_keys.h"
#include "platform/win32/win32_timer.h"
#include "platform/window_core/window_backend.h"
#include "platform/window_core/window_platform.h"
#include "platform/window_core/window_size.h"
#include "runtime/keyboard.h"

namespace {

constexpr wchar_t kWindowClass[] = L"plummet";
constexpr int kIconResource = 1;  // data/windows/plummet.rc.in
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullscreenStyle = WS_POPUP;
constexpr UINT kSizeRefused = WM_APP;  // the window's own message: its size is told again
constexpr UINT kPointsPerInch = USER_DEFAULT_SCREEN_DPI;  // 96: one pixel per point
constexpr int64_t kNsPerMs = 1'000'000;
// The message wait stops 2 ms before the deadline at most, and that much until it knows how late
// its timer is, then by the worst lateness seen lately and 0.2 ms; the rest is slept without
// taking messages.
constexpr WakeMargin kWakeMargin{
    .base_ns = 2 * kNsPerMs, .learns = true, .allowance_ns = kNsPerMs / 5};

std::wstring wide_of(const std::string& utf8) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), count);
    wide.resize(static_cast<size_t>(count) - 1);
    return wide;
}

std::string utf8_of(const std::wstring& wide) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(bytes) - 1);
    return utf8;
}

// --- The backend ---------------------------------------------------------------------------------

class Win32Platform final : public WindowPlatform {
  public:
    explicit Win32Platform(WindowStart start)
        : WindowPlatform(counter_ns, kWakeMargin, 0), start_(start) {
        framebuffer_.set_scale(start.scale);
    }
    ~Win32Platform() override { close_display(); }
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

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

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle_message(UINT message, WPARAM w, LPARAM l);
    bool create_window();
    void place_window();
    void paint();
    POINT least_window_size() const;
    void toggle_fullscreen();
    void take_key_down(const MSG& message, KeySink& keys);
    void take_drop(HDROP drop);

    WindowStart start_;
    HWND window_ = nullptr;
    HDC window_dc_ = nullptr;  // the class's own device context, kept for the window's life
    bool fullscreen_ = false;
    WINDOWPLACEMENT windowed_place_{};
    Win32Framebuffer framebuffer_;
    // Waiting.
    Win32Timer timer_;
    HANDLE quit_event_ = nullptr;
    // What the messages taken brought: the window closed, a key-down, a file dropped.
    bool quit_ = false;
    bool key_arrived_ = false;
    bool drop_arrived_ = false;
    std::wstring title_ = L"plummet";
    Win32Gamepads gamepads_;
};

bool Win32Platform::open_display() {
    if (window_ != nullptr) return true;
    trace_.start();
    quit_ = false;
    quit_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const bool timed = timer_.open() && quit_event_ != nullptr;
    if (!timed || !create_window()) {
        std::fprintf(stderr, "plummet: no %s: error %lu\n", timed ? "window" : "timer",
                     GetLastError());
        close_display();
        return false;
    }
    watch_console(quit_event_);
    gamepads_.start();  // without XInput, no gamepads
    trace_.note(WindowTrace::Kind::path, 0);
    return true;
}

bool Win32Platform::create_window() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                                         IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = nullptr;  // the framebuffer paints every pixel, bars included
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    window_ = CreateWindowExW(WS_EX_ACCEPTFILES, kWindowClass, title_.c_str(), kWindowedStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                              nullptr, instance, this);
    if (window_ == nullptr) return false;
    window_dc_ = GetDC(window_);
    place_window();
    if (start_.shown == StartShown::fullscreen) toggle_fullscreen();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return true;
}

// Gives the window the first usual 4:3 size that fits its monitor's work area at the monitor's
// DPI, centred on it.
void Win32Platform::place_window() {
    const UINT dpi = GetDpiForWindow(window_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, kWindowedStyle, FALSE, 0, dpi);
    const RECT& work = monitor.rcWork;
    const int frame_width_px = frame.right - frame.left;
    const int frame_height_px = frame.bottom - frame.top;
    const WindowSize client = initial_window_size(work.right - work.left - frame_width_px,
                                                  work.bottom - work.top - frame_height_px,
                                                  static_cast<double>(dpi) / kPointsPerInch);
    const int width_px = client.width_px + frame_width_px;
    const int height_px = client.height_px + frame_height_px;
    const int left_px = work.left + std::max(0L, (work.right - work.left - width_px) / 2);
    const int top_px = work.top + std::max(0L, (work.bottom - work.top - height_px) / 2);
    SetWindowPos(window_, nullptr, left_px, top_px, width_px, height_px,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::close_display() {
    gamepads_.stop();
    stop_watching_console();
    trace_.write();
    framebuffer_.free();
    if (window_ != nullptr) {
        HWND window = window_;
        window_ = nullptr;  // the messages of its destruction find no backend
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    window_dc_ = nullptr;
    timer_.close();
    if (quit_event_ != nullptr) CloseHandle(quit_event_);
    quit_event_ = nullptr;
    fullscreen_ = false;
}

// Scales the frame into the framebuffer and copies what changed to the window.
void Win32Platform::present(const Frame& frame) {
    if (window_ == nullptr || frame.pixels == nullptr) return;
    if (!framebuffer_.made()) framebuffer_.make(window_, window_dc_);
    if (!framebuffer_.made()) return;
    traced_display(WindowTrace::Kind::present,
                   [&](DisplayTime& time) { framebuffer_.present(frame, window_dc_, time); });
}

// Shows the framebuffer in the part of the window that needs painting.
void Win32Platform::paint() {
    traced_display(WindowTrace::Kind::redraw, [this](DisplayTime& time) {
        time.measure([this] {
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(window_, &paint);
            framebuffer_.paint(dc, paint.rcPaint);
            EndPaint(window_, &paint);
        });
    });
}

// The least outer size of the window, whose client area is the least window (window_size.h).
POINT Win32Platform::least_window_size() const {
    const WindowSize least = minimum_window_size();
    RECT frame{0, 0, least.width_px, least.height_px};
    AdjustWindowRectExForDpi(&frame, kWindowedStyle, FALSE, 0, GetDpiForWindow(window_));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// Borderless over the whole monitor, or back to the window as it was.
void Win32Platform::toggle_fullscreen() {
    const bool visible = IsWindowVisible(window_) != FALSE;
    const DWORD style = fullscreen_ ? kWindowedStyle : kFullscreenStyle;
    if (!fullscreen_) {
        windowed_place_.length = sizeof windowed_place_;
        GetWindowPlacement(window_, &windowed_place_);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& r = monitor.rcMonitor;
        SetWindowLongPtrW(window_, GWL_STYLE, style | (visible ? WS_VISIBLE : 0));
        SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        SetWindowLongPtrW(window_, GWL_STYLE, style | (visible ? WS_VISIBLE : 0));
        SetWindowPlacement(window_, &windowed_place_);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    fullscreen_ = !fullscreen_;
}

LRESULT CALLBACK Win32Platform::window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ != window) return DefWindowProcW(window, message, w, l);
    return self->handle_message(message, w, l);
}

LRESULT Win32Platform::handle_message(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_CLOSE:  // the close button, Alt+F4, the taskbar: the program ends, as on quit
            quit_ = true;
            return 0;
        case WM_SIZE:  // any new size rescales the picture (window_picture.h)
            if (w == SIZE_MINIMIZED || w == SIZE_RESTORED || w == SIZE_MAXIMIZED)
                set_minimised(w == SIZE_MINIMIZED);
            framebuffer_.make(window_, window_dc_);
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case WM_SHOWWINDOW:  // hidden (SW_HIDE) or shown again
            set_hidden(w == FALSE);
            break;
        case WM_PAINT:
            paint();
            return 0;
        case WM_ERASEBKGND:  // painting covers every pixel
            return 1;
        case WM_DPICHANGED: {  // moved to a monitor of another DPI: the size it suggests
            const RECT* r = reinterpret_cast<const RECT*>(l);
            if (!fullscreen_)
                SetWindowPos(window_, nullptr, r->left, r->top, r->right - r->left,
                             r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SETCURSOR:  // no pointer over the picture in full screen
            if (fullscreen_ && LOWORD(l) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_SYSCOMMAND:
            // Alt and F10 alone would open the window menu, which holds the game still.
            if ((w & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        case WM_GETMINMAXINFO:  // the least size, in pixels whatever the DPI
            reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = least_window_size();
            return 0;
        case WM_WINDOWPOSCHANGING: {
            // The system keeps the window to its least size, but under Wine a window manager
            // may have made the window on screen smaller still, showing only part of the
            // picture: that size is refused, and the window told its size again.
            const auto* place = reinterpret_cast<const WINDOWPOS*>(l);
            const POINT least = least_window_size();
            if (!fullscreen_ && !IsIconic(window_) && (place->flags & SWP_NOSIZE) == 0 &&
                (place->cx < least.x || place->cy < least.y))
                PostMessageW(window_, kSizeRefused, 0, 0);
            break;
        }
        case kSizeRefused:
            SetWindowPos(
                window_, nullptr, 0, 0, 0, 0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            return 0;
        case WM_DROPFILES:
            take_drop(reinterpret_cast<HDROP>(w));
            return 0;
        case WM_DEVICECHANGE:  // a device plugged in or out, a gamepad perhaps
            gamepads_.devices_changed(now_ns());
            break;
        default:
            break;
    }
    return DefWindowProcW(window_, message, w, l);
}

// A key-down with the character message that TranslateMessage makes of it, which it puts first
// in the queue; repeats merged into one message are key-downs each, as on the PC.
void Win32Platform::take_key_down(const MSG& message, KeySink& keys) {
    TranslateMessage(&message);
    Win32KeyDown key;
    key.virtual_key = static_cast<uint16_t>(message.wParam);
    key.key_data = static_cast<uint32_t>(message.lParam);
    key.modifiers = {GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0,
                     GetKeyState(VK_MENU) < 0};
    MSG typed{};
    if (PeekMessageW(&typed, message.hwnd, WM_CHAR, WM_DEADCHAR, PM_REMOVE) ||
        PeekMessageW(&typed, message.hwnd, WM_SYSCHAR, WM_SYSDEADCHAR, PM_REMOVE)) {
        if (typed.message == WM_CHAR || typed.message == WM_SYSCHAR)
            key.typed = static_cast<char16_t>(typed.wParam);
        // The second half of a character beyond 16 bits, which code page 437 does not have.
        if (IS_HIGH_SURROGATE(key.typed))
            PeekMessageW(&typed, message.hwnd, typed.message, typed.message, PM_REMOVE);
    }
    note_key(WindowTrace::Kind::key_seen);
    if (toggles_fullscreen(key)) toggle_fullscreen();
    const KeyInput input = win32_key_input(key);
    const int count = std::clamp(repeat_count(key.key_data), 1, kKeyQueueCapacity);
    for (int i = 0; i < count; ++i)
        keys.send_key(input);
    note_key_queued(keys);
    key_arrived_ = true;
    // Alt+F4 closes the window by the system's handling; other Alt keys and F10 go no further,
    // so that they open no menu.
    if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4) DispatchMessageW(&message);
}

// Keeps the drop's first file (in UTF-8, the program's code page) for the front end.
void Win32Platform::take_drop(HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    if (length > 0 && DragQueryFileW(drop, 0, path.data(), length + 1) == length) {
        path.resize(length);
        const std::string utf8 = utf8_of(path);
        dropped_.drop_begins();  // each message is one drop
        if (!utf8.empty() && dropped_.offer(utf8)) drop_arrived_ = true;
    }
    DragFinish(drop);
}

void Win32Platform::set_title(const std::string& title) {
    std::wstring wide = wide_of(title);
    if (wide.empty() && !title.empty()) return;
    title_ = std::move(wide);
    if (window_ != nullptr) SetWindowTextW(window_, title_.c_str());
}

// Takes every message waiting; what ends the wait once they are taken: quit, a file dropped
// (reported once), or a key-down.
std::optional<WaitEnd> Win32Platform::take_events(WakeOnKey wake, KeySink& keys) {
    key_arrived_ = false;
    MSG message{};
    while (!quit_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit_ = true;
        } else if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
            take_key_down(message, keys);
        } else {
            DispatchMessageW(&message);
        }
    }
    if (WaitForSingleObject(quit_event_, 0) == WAIT_OBJECT_0) quit_ = true;
    return map_events(quit_, std::exchange(drop_arrived_, false), key_arrived_, wake);
}

// Waits for messages (and the console's quit) for at most length_ns: until the timer set for its
// end, which the margin learns from when it ends the wait, or, while the window is held, a look.
std::optional<WaitEnd> Win32Platform::wait_for_events(int64_t length_ns, int64_t /*end_raw_ns*/,
                                                      WakeOnKey wake, KeySink& keys) {
    const bool timed = length_ns != kNoDeadline;
    const int64_t stop_ns = timed && !held() ? now_ns() + length_ns : kNoDeadline;
    const HANDLE handles[2] = {quit_event_, timer_.handle()};
    const DWORD count = stop_ns != kNoDeadline && timer_.arm(stop_ns - now_ns()) ? 2 : 1;
    // While held, and should the timer fail, the wait counts whole milliseconds itself.
    DWORD timeout_ms = INFINITE;
    if (count == 1 && timed)
        timeout_ms = static_cast<DWORD>(std::clamp<int64_t>(length_ns / kNsPerMs, 1, INFINITE - 1));
    const DWORD woken =
        MsgWaitForMultipleObjectsEx(count, handles, timeout_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0 + 1) waiting_.event_wait_ran_out(now_ns() - stop_ns);
    return take_events(wake, keys);
}

// Sleeps until until_ns, at most the wake margin away, without taking messages (win32_timer.h);
// a key that comes meanwhile is taken right after.
std::optional<WaitEnd> Win32Platform::sleep_rest(int64_t until_ns, int64_t /*length_ns*/,
                                                 WakeOnKey wake, KeySink& keys) {
    timer_.sleep(until_ns, until_ns - now_ns(), [this] { return now_ns(); });
    return take_events(wake, keys);
}

}  // namespace

std::unique_ptr<Platform> make_window_platform(WindowStart start) {
    return std::make_unique<Win32Platform>(start);
}

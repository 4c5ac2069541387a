// The Win32 window backend: shows each frame letterboxed at 4:3 in a resizable window through a
// DIB section of the window's size, into which ScaledFrameWriter scales the picture on the CPU;
// turns key and character messages into PC key inputs; and waits on the message queue and a
// high-resolution waitable timer between frames, reading XInput's gamepads as they go
// (win32_gamepads.h). Alt+Enter switches to a borderless window over the whole monitor and back.
// A file dropped on the window ends the wait for the front end, which watches it. With
// win32_gamepads.cpp, the only file of the program that includes Windows' API.
#include "platform/win32/win32_platform.h"

#include <windows.h>
// After windows.h, whose types they use.
#include <shellapi.h>
#include <timeapi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/scaling/scaled_frame_writer.h"
#include "platform/win32/win32_gamepads.h"
#include "platform/win32/win32_keys.h"
#include "platform/window_core/held_clock.h"
#include "platform/window_core/precise_wait.h"
#include "platform/window_core/window_size.h"
#include "platform/window_core/window_trace.h"
#include "runtime/keyboard.h"

namespace {

constexpr wchar_t kWindowClass[] = L"plummet";
constexpr int kIconResource = 1;  // data/windows/plummet.rc.in
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullscreenStyle = WS_POPUP;
constexpr UINT kPointsPerInch = USER_DEFAULT_SCREEN_DPI;  // 96: one pixel per point
constexpr int64_t kNsPer100Ns = 100;
constexpr int64_t kNsPerMs = 1'000'000;
// The message wait stops 2 ms before the deadline at most, and that much until it knows how late
// its timer is, then by the worst lateness seen lately and 0.2 ms; the rest is slept without
// taking messages.
constexpr WakeMargin kWakeMargin{
    .base_ns = 2 * kNsPerMs, .learns = true, .allowance_ns = kNsPerMs / 5};
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;  // Windows 10 1803
#endif

// CPU time of the whole process, user and kernel, in nanoseconds.
int64_t process_cpu_ns() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    const auto ticks = [](const FILETIME& t) {
        return static_cast<int64_t>(static_cast<uint64_t>(t.dwHighDateTime) << 32 |
                                    t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * kNsPer100Ns;
}

// --- Ctrl+C and the console's close --------------------------------------------------------------

// The event that the console's handler sets; it runs on a thread of its own that the system
// starts, and knows the backend only through this.
HANDLE& console_quit_event() {
    static HANDLE event = nullptr;
    return event;
}

// Ctrl+C and Ctrl+Break end the program as closing the window does. When the console is
// closed (or the user logs off) the system ends the process as soon as the handler returns, so
// the handler waits instead: the program ends meanwhile, with its normal exit status.
BOOL WINAPI on_console_event(DWORD event) {
    if (console_quit_event() != nullptr) SetEvent(console_quit_event());
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return TRUE;
        default:
            Sleep(INFINITE);
            return TRUE;
    }
}

// A console that only this process uses was made for it by the system (the program was started
// from the desktop, not from a command prompt); it would stand empty beside the game, so it is
// given back.
void leave_console_of_our_own() {
    DWORD processes[2] = {};
    if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

// --- Sleeping the rest of a wait ----------------------------------------------------------

// How the last stretch of a wait is slept, after the message wait has stopped short of the
// deadline: by the high-resolution timer alone, which Windows 10 ends within tens of
// microseconds, or by ntdll's NtDelayExecution, which Wine ends as precisely while its timers
// end on whole milliseconds of its server's. The first rests try both in turn; the rest use the
// one that ended closer to its time.
enum class RestWay : uint8_t { timer, delay };
using DelayExecution = LONG(NTAPI*)(BOOLEAN alertable, PLARGE_INTEGER interval);

// --- The backend ---------------------------------------------------------------------------------

class Win32Platform final : public Platform {
  public:
    explicit Win32Platform(WindowStart start) : start_(start) {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        counts_per_second_ = frequency.QuadPart;
    }
    ~Win32Platform() override { close_display(); }
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    bool open_display() override;
    void close_display() override;
    void present(const Frame& frame) override;
    int64_t now_ns() override;
    WaitEnd wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) override;
    TimeOfDay time_of_day() override;
    void set_title(const std::string& title) override;
    std::string take_dropped_file() override;

  private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle_message(UINT message, WPARAM w, LPARAM l);
    bool create_window();
    void place_window();
    void make_framebuffer();
    void free_framebuffer();
    void show_changed(const std::vector<PixelRect>& changed);
    void paint();
    void toggle_fullscreen();
    void take_key_down(const MSG& message, KeySink& keys);
    bool take_messages(WakeOnKey wake, KeySink& keys);
    WaitEnd end_of_messages();
    void take_drop(HDROP drop);
    int64_t counter_ns() const;
    bool arm_timer(int64_t aim_ns);
    void wait_for_messages(const WaitStep& step);
    void sleep_rest(int64_t deadline_ns);

    WindowStart start_ = WindowStart::windowed;
    int64_t counts_per_second_ = 1;
    HWND window_ = nullptr;
    HDC window_dc_ = nullptr;  // the class's own device context, kept for the window's life
    bool fullscreen_ = false;
    WINDOWPLACEMENT windowed_place_{};
    // The framebuffer: a DIB of the client area's size, 32-bit 0x00RRGGBB pixels, top row first.
    HDC memory_dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ old_bitmap_ = nullptr;
    uint32_t* pixels_ = nullptr;
    int width_px_ = 0;
    int height_px_ = 0;
    PixelRect picture_;
    ScaledFrameWriter writer_;
    bool have_frame_ = false;
    // Waiting.
    HANDLE timer_ = nullptr;
    HANDLE quit_event_ = nullptr;
    bool coarse_timer_ = false;  // no high-resolution timer: the system's 1 ms period is asked
    DelayExecution delay_execution_ = nullptr;
    PreciseWait waiting_{kWakeMargin, 0};    // learns the lateness of the message waits
    std::array<Lateness, 2> rest_lateness_;  // of each way to sleep the rest
    bool quit_ = false;
    bool key_arrived_ = false;  // a key-down reached the queue while messages were taken
    // The first file of the last drop, until the front end takes it.
    bool dropped_ = false;
    std::string dropped_file_;
    std::wstring title_ = L"plummet";
    Win32Gamepads gamepads_;
    // While the window is minimised or hidden the clock the waits follow stands still.
    HeldClock clock_;
    WindowTrace trace_;
};

int64_t Win32Platform::counter_ns() const {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const int64_t count = counter.QuadPart;
    const int64_t whole_s = count / counts_per_second_;
    const int64_t rest = count % counts_per_second_;
    return whole_s * 1'000'000'000 + rest * 1'000'000'000 / counts_per_second_;
}

int64_t Win32Platform::now_ns() {
    return clock_.now_ns(counter_ns());
}

TimeOfDay Win32Platform::time_of_day() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wHour, local.wMinute, local.wSecond, local.wMilliseconds / 10};
}

bool Win32Platform::open_display() {
    if (window_ != nullptr) return true;
    trace_.start();
    quit_ = false;
    leave_console_of_our_own();
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (timer_ == nullptr) {  // before Windows 10 1803
        timer_ = CreateWaitableTimerW(nullptr, TRUE, nullptr);
        coarse_timer_ = timer_ != nullptr && timeBeginPeriod(1) == TIMERR_NOERROR;
    }
    quit_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    delay_execution_ = reinterpret_cast<DelayExecution>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
    if (timer_ == nullptr || quit_event_ == nullptr) {
        std::fprintf(stderr, "plummet: no timer: error %lu\n", GetLastError());
        close_display();
        return false;
    }
    if (!create_window()) {
        std::fprintf(stderr, "plummet: no window: error %lu\n", GetLastError());
        close_display();
        return false;
    }
    console_quit_event() = quit_event_;
    SetConsoleCtrlHandler(on_console_event, TRUE);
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
    if (start_ == WindowStart::fullscreen) toggle_fullscreen();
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
    SetConsoleCtrlHandler(on_console_event, FALSE);
    console_quit_event() = nullptr;
    trace_.write();
    free_framebuffer();
    if (window_ != nullptr) {
        HWND window = window_;
        window_ = nullptr;  // the messages of its destruction find no backend
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    window_dc_ = nullptr;
    if (timer_ != nullptr) CloseHandle(timer_);
    if (quit_event_ != nullptr) CloseHandle(quit_event_);
    if (coarse_timer_) timeEndPeriod(1);
    timer_ = nullptr;
    quit_event_ = nullptr;
    coarse_timer_ = false;
    fullscreen_ = false;
    have_frame_ = false;
}

// Makes the DIB anew at the client area's size, black, with the last frame written into the
// letterboxed picture.
void Win32Platform::make_framebuffer() {
    free_framebuffer();
    RECT client{};
    GetClientRect(window_, &client);
    width_px_ = client.right - client.left;
    height_px_ = client.bottom - client.top;
    if (width_px_ <= 0 || height_px_ <= 0) return;  // minimised
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_px_;
    info.bmiHeader.biHeight = -height_px_;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_ = CreateDIBSection(window_dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib_ == nullptr) return;
    memory_dc_ = CreateCompatibleDC(window_dc_);
    old_bitmap_ = SelectObject(memory_dc_, dib_);
    pixels_ = static_cast<uint32_t*>(bits);
    std::fill(pixels_, pixels_ + static_cast<size_t>(width_px_) * height_px_, 0u);  // the bars
    picture_ = letterbox(width_px_, height_px_);
    writer_.set_picture_size(picture_.width_px, picture_.height_px);
    writer_.write_again(
        PixelOrder::xrgb8888,
        pixels_ + static_cast<ptrdiff_t>(picture_.top_px) * width_px_ + picture_.left_px,
        width_px_);
}

void Win32Platform::free_framebuffer() {
    if (memory_dc_ != nullptr) {
        SelectObject(memory_dc_, old_bitmap_);
        DeleteDC(memory_dc_);
    }
    if (dib_ != nullptr) DeleteObject(dib_);
    memory_dc_ = nullptr;
    dib_ = nullptr;
    old_bitmap_ = nullptr;
    pixels_ = nullptr;
    width_px_ = 0;
    height_px_ = 0;
}

void Win32Platform::present(const Frame& frame) {
    if (window_ == nullptr || frame.pixels == nullptr) return;
    const int64_t begin_ns = trace_.on() ? now_ns() : 0;
    if (pixels_ == nullptr) make_framebuffer();
    if (pixels_ == nullptr) return;
    have_frame_ = true;
    const std::vector<PixelRect>& changed = writer_.write(
        frame, PixelOrder::xrgb8888,
        pixels_ + static_cast<ptrdiff_t>(picture_.top_px) * width_px_ + picture_.left_px,
        width_px_);
    const int64_t display_ns = trace_.on() ? now_ns() : 0;
    const int64_t display_cpu_ns = trace_.on() ? process_cpu_ns() : 0;
    show_changed(changed);
    if (trace_.on()) {
        const int64_t end_ns = now_ns();
        const int64_t cpu_ns = process_cpu_ns();
        trace_.note(WindowTrace::Kind::present, begin_ns, end_ns, end_ns - display_ns,
                    cpu_ns - display_cpu_ns, cpu_ns);
    }
}

// Copies what changed from the framebuffer to the window.
void Win32Platform::show_changed(const std::vector<PixelRect>& changed) {
    for (const PixelRect& r : changed) {
        BitBlt(window_dc_, picture_.left_px + r.left_px, picture_.top_px + r.top_px, r.width_px,
               r.height_px, memory_dc_, picture_.left_px + r.left_px, picture_.top_px + r.top_px,
               SRCCOPY);
    }
    GdiFlush();
}

// Shows the framebuffer in the part of the window that needs painting.
void Win32Platform::paint() {
    const int64_t begin_ns = trace_.on() ? now_ns() : 0;
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window_, &paint);
    if (memory_dc_ != nullptr) {
        const RECT& r = paint.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory_dc_, r.left, r.top,
               SRCCOPY);
    } else {
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(window_, &paint);
    if (trace_.on()) {
        const int64_t end_ns = now_ns();
        trace_.note(WindowTrace::Kind::redraw, begin_ns, end_ns, end_ns - begin_ns, 0,
                    process_cpu_ns());
    }
}

// Borderless over the whole monitor, or back to the window as it was.
void Win32Platform::toggle_fullscreen() {
    if (!fullscreen_) {
        windowed_place_.length = sizeof windowed_place_;
        GetWindowPlacement(window_, &windowed_place_);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& r = monitor.rcMonitor;
        const bool visible = IsWindowVisible(window_) != FALSE;
        SetWindowLongPtrW(window_, GWL_STYLE, kFullscreenStyle | (visible ? WS_VISIBLE : 0));
        SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        fullscreen_ = true;
    } else {
        const bool visible = IsWindowVisible(window_) != FALSE;
        SetWindowLongPtrW(window_, GWL_STYLE, kWindowedStyle | (visible ? WS_VISIBLE : 0));
        SetWindowPlacement(window_, &windowed_place_);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        fullscreen_ = false;
    }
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
        case WM_SIZE:
            if (w == SIZE_MINIMIZED || w == SIZE_RESTORED || w == SIZE_MAXIMIZED)
                clock_.set_minimised(w == SIZE_MINIMIZED, counter_ns());
            make_framebuffer();
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case WM_SHOWWINDOW:  // hidden (SW_HIDE) or shown again
            clock_.set_hidden(w == FALSE, counter_ns());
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
        case WM_GETMINMAXINFO: {  // never so small that the picture is scaled below 1:1
            const WindowSize least = minimum_window_size();  // in pixels, whatever the DPI
            RECT frame{0, 0, least.width_px, least.height_px};
            AdjustWindowRectExForDpi(&frame, kWindowedStyle, FALSE, 0, GetDpiForWindow(window_));
            auto* info = reinterpret_cast<MINMAXINFO*>(l);
            info->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case WM_DROPFILES:
            take_drop(reinterpret_cast<HDROP>(w));
            return 0;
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
    if (trace_.on()) trace_.note(WindowTrace::Kind::key_seen, now_ns());
    if (toggles_fullscreen(key)) toggle_fullscreen();
    const KeyInput input = win32_key_input(key);
    const int count = std::clamp(repeat_count(key.key_data), 1, kKeyQueueCapacity);
    for (int i = 0; i < count; ++i)
        keys.send_key(input);
    if (trace_.on()) trace_.note(WindowTrace::Kind::key_queued, now_ns());
    key_arrived_ = true;
    // Alt+F4 closes the window by the system's handling; other Alt keys and F10 go no further,
    // so that they open no menu.
    if (message.message == WM_SYSKEYDOWN && message.wParam == VK_F4) DispatchMessageW(&message);
}

// Keeps the first file of a drop (in UTF-8, the program's code page) for the front end.
void Win32Platform::take_drop(HDROP drop) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length > 0) {
        std::wstring path(length + 1, L'\0');
        if (DragQueryFileW(drop, 0, path.data(), length + 1) == length) {
            path.resize(length);
            const int bytes =
                WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<size_t>(std::max(bytes, 1)), '\0');
            if (bytes > 0 && WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8.data(), bytes,
                                                 nullptr, nullptr) == bytes) {
                utf8.resize(static_cast<size_t>(bytes) - 1);
                dropped_file_ = std::move(utf8);
                dropped_ = true;
            }
        }
    }
    DragFinish(drop);
}

void Win32Platform::set_title(const std::string& title) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, title.c_str(), -1, nullptr, 0);
    if (count <= 0) return;
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, title.c_str(), -1, wide.data(), count);
    wide.resize(static_cast<size_t>(count) - 1);
    title_ = std::move(wide);
    if (window_ != nullptr) SetWindowTextW(window_, title_.c_str());
}

std::string Win32Platform::take_dropped_file() {
    return std::exchange(dropped_file_, {});
}

// What ends a wait once messages were taken: quit, a file dropped (reported once), or a
// key-down.
WaitEnd Win32Platform::end_of_messages() {
    if (quit_) return WaitEnd::quit;
    if (!dropped_) return WaitEnd::key_down;
    dropped_ = false;
    return WaitEnd::dropped;
}

// Takes every message waiting; true when the wait they came in should end.
bool Win32Platform::take_messages(WakeOnKey wake, KeySink& keys) {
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
    return quit_ || dropped_ || (key_arrived_ && wake == WakeOnKey::yes);
}

// Sets the timer to go off at aim_ns; false when it cannot.
bool Win32Platform::arm_timer(int64_t aim_ns) {
    const int64_t left_ns = std::max<int64_t>(aim_ns - now_ns(), 0);
    LARGE_INTEGER due{};
    due.QuadPart = -((left_ns + kNsPer100Ns - 1) / kNsPer100Ns);  // relative, in 100 ns
    return SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) != FALSE;
}

// Sleeps until the deadline, which is at most the wake margin away, without taking messages.
void Win32Platform::sleep_rest(int64_t deadline_ns) {
    const std::array<size_t, 2> counts = {rest_lateness_[0].count(), rest_lateness_[1].count()};
    RestWay way = RestWay::timer;
    if (delay_execution_ != nullptr) {
        if (counts[0] < Lateness::kKept || counts[1] < Lateness::kKept) {
            way = counts[0] <= counts[1] ? RestWay::timer : RestWay::delay;  // trying both
        } else {
            way = rest_lateness_[1].median_ns() < rest_lateness_[0].median_ns() ? RestWay::delay
                                                                                : RestWay::timer;
        }
    }
    const int64_t left_ns = deadline_ns - now_ns();
    if (left_ns <= 0) return;
    if (way == RestWay::delay) {
        LARGE_INTEGER interval{};
        interval.QuadPart = -((left_ns + kNsPer100Ns - 1) / kNsPer100Ns);
        delay_execution_(FALSE, &interval);
    } else if (arm_timer(deadline_ns)) {
        WaitForSingleObject(timer_, INFINITE);
    }
    rest_lateness_[static_cast<size_t>(way)].add(now_ns() - deadline_ns);
}

// Waits for messages (and the console's quit) for the step's length: until the timer set for its
// end, which the margin learns from when it ends the wait, or, while the window is held, a look.
void Win32Platform::wait_for_messages(const WaitStep& step) {
    const int64_t now = now_ns();
    const bool timed = step.length_ns != kNoDeadline;
    const bool held = clock_.held();
    const int64_t stop_ns = timed && !held ? now + step.length_ns : kNoDeadline;
    const HANDLE handles[2] = {quit_event_, timer_};
    const DWORD count = stop_ns != kNoDeadline && arm_timer(stop_ns) ? 2 : 1;
    // While held, and should the timer fail, the wait counts whole milliseconds itself.
    DWORD timeout_ms = INFINITE;
    if (count == 1 && timed)
        timeout_ms =
            static_cast<DWORD>(std::clamp<int64_t>(step.length_ns / kNsPerMs, 1, INFINITE - 1));
    const DWORD woken =
        MsgWaitForMultipleObjectsEx(count, handles, timeout_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0 + 1) waiting_.event_wait_ran_out(now_ns() - stop_ns);
}

WaitEnd Win32Platform::wait_until(int64_t deadline_ns, WakeOnKey wake, KeySink& keys) {
    if (window_ == nullptr) return WaitEnd::quit;
    const int64_t begin_ns = trace_.on() ? now_ns() : 0;
    WaitEnd end = WaitEnd::deadline;
    // Messages already waiting are taken first; key-downs among them end the call like any
    // other (the run's timeline decides what a key-down does to its wait).
    if (take_messages(wake, keys)) end = end_of_messages();
    while (end == WaitEnd::deadline) {
        const int64_t now = now_ns();
        if (now >= deadline_ns) break;
        // The gamepads are read at every step and looked at again when they are due.
        if (gamepads_.send_keys(now, keys) && wake == WakeOnKey::yes) {
            end = WaitEnd::key_down;
            break;
        }
        const int64_t until_ns = std::min(deadline_ns, gamepads_.next_look_ns(keys));
        // Each step of the wait (platform/window_core/precise_wait.h); a key that comes while
        // the rest is slept is taken right after.
        const WaitStep step = waiting_.next(now, until_ns, clock_.held());
        if (step.kind == WaitStep::Kind::done) continue;  // the gamepads are due
        if (step.kind == WaitStep::Kind::rest) {
            sleep_rest(until_ns);
        } else {
            wait_for_messages(step);
        }
        if (take_messages(wake, keys)) end = end_of_messages();
    }
    if (quit_) end = WaitEnd::quit;
    if (trace_.on())
        trace_.note(WindowTrace::Kind::wait, begin_ns, now_ns(),
                    deadline_ns == kNoDeadline ? -1 : deadline_ns);
    return end;
}

}  // namespace

std::unique_ptr<Platform> make_win32_platform(WindowStart start) {
    return std::make_unique<Win32Platform>(start);
}

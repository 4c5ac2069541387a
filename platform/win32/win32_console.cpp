#include "platform/win32/win32_console.h"

namespace {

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
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void watch_console(HANDLE quit_event) {
    // A console that only this process uses was made for it by the system (the program was
    // started from the desktop, not from a command prompt); it would stand empty beside the
    // game.
    DWORD processes[2] = {};
    if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
    console_quit_event() = quit_event;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void stop_watching_console() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    console_quit_event() = nullptr;
}

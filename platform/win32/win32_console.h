// The Win32 window's console: Ctrl+C, Ctrl+Break and the console's close end the program as
// closing the window does, by an event the waits watch; and a console that the system made for
// the program alone (started from the desktop) is given back.
#pragma once

#include <windows.h>

// Gives back a console that only this process uses; from then on, until stop_watching_console,
// the console's Ctrl+C, Ctrl+Break and close set quit_event.
void watch_console(HANDLE quit_event);
void stop_watching_console();

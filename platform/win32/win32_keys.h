// Key translation of the Win32 backend: a WM_KEYDOWN or WM_SYSKEYDOWN message (its virtual key
// and the key data in lParam, which carries the keyboard's own set-1 make code) and the WM_CHAR
// or WM_SYSCHAR that TranslateMessage made of it become the PC key input the runtime queues.
// Plain C++ without Windows' headers, so the native tests cover it.
#pragma once

#include <cstdint>

#include "runtime/keyboard.h"

// The virtual-key codes that the translation looks at (Windows' VK_ values).
enum class VirtualKey : uint16_t {
    cancel = 0x03,  // Ctrl+Break
    enter = 0x0D,   // VK_RETURN
    pause = 0x13,
    print_screen = 0x2C,  // VK_SNAPSHOT
    letter_a = 0x41,      // 'A'..'Z' are the layout's letters
    letter_z = 0x5A,
    num_lock = 0x90,
};

// The modifier keys held at the message's time (GetKeyState).
using Win32Modifiers = HeldModifiers;

// One key-down message as the backend takes it from the queue.
struct Win32KeyDown {
    uint16_t virtual_key = 0;  // wParam
    uint32_t key_data = 0;     // lParam: repeat count, scan code, extended, context, previous
    Win32Modifiers modifiers;
    char16_t typed = 0;  // the character message that followed, 0 when none (or a dead key)
};

// The fields of a key message's lParam.
int repeat_count(uint32_t key_data);      // bits 0..15: key-downs merged into this one, 1 or more
uint8_t scan_of(uint32_t key_data);       // bits 16..23: the set-1 make code
bool is_extended(uint32_t key_data);      // bit 24: the E0 prefix (grey keys, right Ctrl / Alt)
bool was_down_before(uint32_t key_data);  // bit 30: an auto-repeat

// The PC set-1 make code of the physical key, grey keys by their keypad twin's code; 0 for keys
// the PC keyboard does not have (the Windows keys, the menu key, media keys).
ScanCode win32_scan_code(uint16_t virtual_key, uint32_t key_data);

// The code page 437 character of the character message, 0 when it types none. With Ctrl held a
// letter's message carries its control character (1 for A); the letter is given back, so that
// Ctrl with a letter follows the layout as the other backends do.
uint8_t win32_typed_char(const Win32KeyDown& key);

KeyInput win32_key_input(const Win32KeyDown& key);

// Whether the key-down is Alt+Enter pressed (not auto-repeated), which toggles full screen.
bool toggles_fullscreen(const Win32KeyDown& key);

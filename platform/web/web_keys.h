// Key translation of the browser backend: a DOM KeyboardEvent's physical key (`code`), its
// character (`key`) and modifier flags become the PC key input the runtime queues. Plain C++
// without browser headers, so the native tests cover it.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/keyboard.h"

// The modifier flags of one KeyboardEvent.
struct WebModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
};

// The PC set-1 make code of the physical key named by KeyboardEvent.code, grey keys by their
// keypad twin's code; 0 for keys the PC keyboard does not have.
ScanCode web_scan_code(std::string_view code);

// The code page 437 character that KeyboardEvent.key types when it is one printable character
// (UTF-8), else 0 (named keys such as "Enter", "ArrowLeft" or "Dead" type none).
uint8_t web_typed_char(std::string_view key);

KeyInput web_key_input(std::string_view code, std::string_view key, WebModifiers modifiers);

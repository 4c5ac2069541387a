// Key translation of the SDL2 window backend: an SDL key-down's physical key, layout symbol and
// modifier state become the PC key input the runtime queues. No window is needed, so the tests
// build SDL_Keysym values and check the translation directly.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "runtime/keyboard.h"

// The PC set-1 make code of a physical key, grey keys by their keypad twin's code; 0 for keys the
// PC keyboard does not have.
ScanCode sdl_scan_code(SDL_Scancode code);

// The character a key-down types, 0 for none. Letters follow the user's layout (keysym.sym);
// digits and punctuation give the US PC's shifted symbols under Shift; the keypad types its
// digits while Num Lock is on, Shift reversing that.
uint8_t sdl_typed_char(const SDL_Keysym& key);

KeyInput sdl_key_input(const SDL_Keysym& key);

// Whether the key-down is Alt+Enter (either Enter), which switches the window to and from full
// screen.
bool is_alt_enter(const SDL_Keysym& key);

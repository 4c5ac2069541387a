// The physical keys of the PC keyboard by their set-1 make code: the one table that the
// backends' key translations, the keyboard service, the script reader and the tests name keys by.
// The grey keys share the code of their keypad twin (either left arrow is `left`).
#pragma once

#include <cstdint>

enum class ScanCode : uint8_t {
    none = 0,  // a key the PC keyboard does not have
    escape = 1,
    digit_1 = 2,
    digit_2 = 3,
    digit_3 = 4,
    digit_4 = 5,
    digit_5 = 6,
    digit_6 = 7,
    digit_7 = 8,
    digit_8 = 9,
    digit_9 = 10,
    digit_0 = 11,
    minus = 12,
    equals = 13,
    backspace = 14,
    tab = 15,
    q = 16,
    w = 17,
    e = 18,
    r = 19,
    t = 20,
    y = 21,
    u = 22,
    i = 23,
    o = 24,
    p = 25,
    left_bracket = 26,
    right_bracket = 27,
    enter = 28,
    ctrl = 29,
    a = 30,
    s = 31,
    d = 32,
    f = 33,
    g = 34,
    h = 35,
    j = 36,
    k = 37,
    l = 38,
    semicolon = 39,
    apostrophe = 40,
    grave = 41,
    left_shift = 42,
    backslash = 43,
    z = 44,
    x = 45,
    c = 46,
    v = 47,
    b = 48,
    n = 49,
    m = 50,
    comma = 51,
    period = 52,
    slash = 53,
    right_shift = 54,
    keypad_multiply = 55,
    alt = 56,
    space = 57,
    caps_lock = 58,
    f1 = 59,
    f2 = 60,
    f3 = 61,
    f4 = 62,
    f5 = 63,
    f6 = 64,
    f7 = 65,
    f8 = 66,
    f9 = 67,
    f10 = 68,
    num_lock = 69,
    scroll_lock = 70,
    home = 71,  // keypad 7
    up = 72,    // keypad 8
    page_up = 73,
    keypad_minus = 74,
    left = 75,  // keypad 4
    keypad_5 = 76,
    right = 77,  // keypad 6
    keypad_plus = 78,
    end = 79,   // keypad 1
    down = 80,  // keypad 2
    page_down = 81,
    insert = 82,         // keypad 0
    delete_key = 83,     // keypad period
    iso_backslash = 86,  // the ISO key left of Z
    f11 = 87,
    f12 = 88,
    // Keys without a make code of their own.
    print_screen = 0xB7,
    pause = 0xC5,
};

constexpr uint8_t code_of(ScanCode scan) {
    return static_cast<uint8_t>(scan);
}

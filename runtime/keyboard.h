// The keyboard service: PC key events from the platform, the bounded key queue, and the key
// texts the game reads with poll_key, text_equal and second_char.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/scan_codes.h"

// A length-counted sequence of 8-bit characters; NUL is an ordinary character.
using Text = std::string;

// One queued key-down as the PC BIOS keeps it.
struct KeyEvent {
    uint8_t char_code = 0;  // 0 for a key without a character
    uint8_t scan_code = 0;
};

// Modifier bits of KeyInput::modifiers.
inline constexpr uint8_t kModShift = 1;
inline constexpr uint8_t kModCtrl = 2;
inline constexpr uint8_t kModAlt = 4;

// The modifier keys held at a key-down, as a backend reads them from its system.
struct HeldModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The kMod* bits of the held modifiers, for every backend.
constexpr uint8_t modifier_bits(HeldModifiers held) {
    return static_cast<uint8_t>((held.shift ? kModShift : 0) | (held.ctrl ? kModCtrl : 0) |
                                (held.alt ? kModAlt : 0));
}

// What a backend knows of one key-down, auto-repeats included.
struct KeyInput {
    ScanCode scan_code = ScanCode::none;  // the physical key
    uint8_t modifiers = 0;                // kMod* bits held at the time
    uint8_t typed = 0;  // the printable code page 437 character the key types under the user's
                        // layout with Shift and Caps Lock applied; 0 when it types none
    bool operator==(const KeyInput&) const = default;
};

// A key input by its physical key, typed character and modifiers.
constexpr KeyInput key_input(ScanCode scan_code, uint8_t typed = 0, uint8_t modifiers = 0) {
    return {scan_code, modifiers, typed};
}

// Whether a key-down leaves an entry in the key queue.
enum class Queued : uint8_t { no, yes };

struct TranslatedKey {
    KeyEvent event;
    Queued queued = Queued::no;  // no: modifiers, lock keys, Ctrl+Break, Ctrl+Num Lock, ...
};

// The BIOS's translation of a key-down into a queue entry.
TranslatedKey translate_key(const KeyInput& input);

// The last step of a key-down's path (KeySink in runtime/platform.h): translates it and appends
// its entry, if it has one, to the queue.
void queue_key(const KeyInput& input);

// The queue holds at most this many events, like the PC's type-ahead buffer; an event that
// finds it full is dropped.
inline constexpr int kKeyQueueCapacity = 15;

void reset_key_queue();
int key_queue_length();
void discard_queued_keys();

Text poll_key();
// The text poll_key reads from a queue entry.
Text key_text(const KeyEvent& event);
bool text_equal(std::string_view a, std::string_view b);
Text second_char(std::string_view text);

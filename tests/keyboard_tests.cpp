/*
 * Sends key-downs through the keyboard queue and compares the texts that come out with those
 * expected. key_input builds a key-down, translate_key decides its text and whether it is queued,
 * queue_key stores it and poll_key takes the oldest one out again. The queue is shared by the
 * whole program, so tests that use it must start from an empty one, which the fixture and text_of
 * see to. The last two tests need no queue: they check the comparison of texts and the bits of the
 * modifiers.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "platform/headless/headless_platform.h"
#include "runtime/keyboard.h"
#include "tests/pc_keyboard.h"

namespace {

// The text of a key without a character: NUL, then a code. It is built from a list of characters
// because a string literal would end at the NUL. The cast keeps the byte for codes above 127, such
// as 133 for F11.
Text two(uint8_t scan) {
    return Text{'\0', static_cast<char>(scan)};
}

// One key-down and what must come of it. An empty text with Queued::yes is a key that takes a
// place in the queue and reads as nothing, which differs from a key that never enters it.
struct KeyCase {
    const char* name;
    KeyInput input;
    Text text;  // what poll_key returns for it; unused when not queued
    Queued queued;
};

// The queue outlives a single test, so it is emptied before each one; otherwise keys left by a
// failed test would be read by the next.
class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override { reset_key_queue(); }
};

TEST_F(Keyboard, KeysGiveTheirTexts) {
    // A character given with the key wins over its scan code: q with 'a' reads "a", and left with
    // '4' reads "4", while left alone reads NUL and 'K'. Modifiers move the function keys to other
    // codes: F1 is ';', which is 59, Shift+F1 84 and Ctrl+F1 94.
    const KeyCase cases[] = {
        {"space", key_input(ScanCode::space), " ", Queued::yes},
        {"c", key_input(ScanCode::c, 'c'), "c", Queued::yes},
        {"Shift+C", key_input(ScanCode::c, 'C', kModShift), "C", Queued::yes},
        {"enter", key_input(ScanCode::enter), "\r", Queued::yes},
        {"esc", key_input(ScanCode::escape), "\x1b", Queued::yes},
        {"tab", key_input(ScanCode::tab), "\t", Queued::yes},
        {"backspace", key_input(ScanCode::backspace), "\b", Queued::yes},
        {"layout letter", key_input(ScanCode::q, 'a'), "a", Queued::yes},
        {"left", key_input(ScanCode::left), two('K'), Queued::yes},
        {"right", key_input(ScanCode::right), two('M'), Queued::yes},
        {"keypad 4 with Num Lock", key_input(ScanCode::left, '4'), "4", Queued::yes},
        {"Shift+left", key_input(ScanCode::left, 0, kModShift), two('K'), Queued::yes},
        {"F1", key_input(ScanCode::f1), two(';'), Queued::yes},
        {"F10", key_input(ScanCode::f10), two(68), Queued::yes},
        {"F11", key_input(ScanCode::f11), two(133), Queued::yes},
        {"F12", key_input(ScanCode::f12), two(134), Queued::yes},
        {"Shift+F1", key_input(ScanCode::f1, 0, kModShift), two(84), Queued::yes},
        {"Shift+F12", key_input(ScanCode::f12, 0, kModShift), two(136), Queued::yes},
        {"Ctrl+F1", key_input(ScanCode::f1, 0, kModCtrl), two(94), Queued::yes},
        {"Ctrl+F11", key_input(ScanCode::f11, 0, kModCtrl), two(137), Queued::yes},
        {"Alt+F10", key_input(ScanCode::f10, 0, kModAlt), two(113), Queued::yes},
        {"Alt+F12", key_input(ScanCode::f12, 0, kModAlt), two(140), Queued::yes},
        {"Ctrl+Print Screen", key_input(ScanCode::print_screen, 0, kModCtrl), two(114),
         Queued::yes},
        {"Ctrl+left", key_input(ScanCode::left, 0, kModCtrl), two(115), Queued::yes},
        {"Ctrl+right", key_input(ScanCode::right, 0, kModCtrl), two(116), Queued::yes},
        {"Ctrl+end", key_input(ScanCode::end, 0, kModCtrl), two(117), Queued::yes},
        {"Ctrl+page down", key_input(ScanCode::page_down, 0, kModCtrl), two(118), Queued::yes},
        {"Ctrl+home", key_input(ScanCode::home, 0, kModCtrl), two(119), Queued::yes},
        {"Ctrl+page up", key_input(ScanCode::page_up, 0, kModCtrl), two(132), Queued::yes},
        {"Shift+Tab", key_input(ScanCode::tab, 0, kModShift), two(15), Queued::yes},
        {"Ctrl+2", key_input(ScanCode::digit_2, '2', kModCtrl), two(3), Queued::yes},
        {"Ctrl+C", key_input(ScanCode::c, 'c', kModCtrl), "\x03", Queued::yes},
        {"Alt+Enter", key_input(ScanCode::enter, 0, kModAlt), "", Queued::yes},
        {"Alt+left", key_input(ScanCode::left, 0, kModAlt), "", Queued::yes},
        {"Ctrl+up", key_input(ScanCode::up, 0, kModCtrl), "", Queued::yes},
        {"Shift", key_input(ScanCode::left_shift, 0, kModShift), "", Queued::no},
        {"right Shift", key_input(ScanCode::right_shift, 0, kModShift), "", Queued::no},
        {"Ctrl", key_input(ScanCode::ctrl, 0, kModCtrl), "", Queued::no},
        {"Alt", key_input(ScanCode::alt, 0, kModAlt), "", Queued::no},
        {"Caps Lock", key_input(ScanCode::caps_lock), "", Queued::no},
        {"Num Lock", key_input(ScanCode::num_lock), "", Queued::no},
        {"Scroll Lock", key_input(ScanCode::scroll_lock), "", Queued::no},
        {"Ctrl+Break", key_input(ScanCode::pause, 0, kModCtrl), "", Queued::no},
        {"Ctrl+Break on Scroll Lock", key_input(ScanCode::scroll_lock, 0, kModCtrl), "",
         Queued::no},
        {"Ctrl+Num Lock", key_input(ScanCode::num_lock, 0, kModCtrl), "", Queued::no},
        {"Pause", key_input(ScanCode::pause), "", Queued::no},
        {"unknown key", key_input(ScanCode::none), "", Queued::no},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture empties the queue once per test, not per row, so each row does it again.
        reset_key_queue();
        EXPECT_EQ(translate_key(c.input).queued, c.queued);
        queue_key(c.input);
        // The length is what separates Alt+Enter, queued with an empty text, from Shift, not
        // queued at all: poll_key returns "" for both.
        ASSERT_EQ(key_queue_length(), c.queued == Queued::yes ? 1 : 0);
        EXPECT_EQ(poll_key(), c.text);
        EXPECT_EQ(key_queue_length(), 0);  // consumed, also when the text is empty
    }
}

// The text of a key-down, read through the queue.
Text text_of(const KeyInput& input) {
    // Emptied first, so the text returned is this key's and not an older one's. A key that is not
    // queued gives "".
    reset_key_queue();
    queue_key(input);
    return poll_key();
}

// The keypad's keys with Num Lock off, and the grey keys that share their codes, type nothing:
// each reads as NUL and its own make code; 5 and the operators are not extended keys.
TEST_F(Keyboard, KeypadKeysWithoutACharacterReadAsTheirCode) {
    // The table's index and the scan code run in step from kKeypadFirstCode. Keys with a grey twin
    // must read as NUL and their code; the others queue nothing or an empty text, which look the
    // same here.
    for (size_t i = 0; i < std::size(pc_keyboard::kKeypad); ++i) {
        const auto code = static_cast<uint8_t>(pc_keyboard::kKeypadFirstCode + i);
        const bool grey = !pc_keyboard::kKeypad[i].grey.empty();
        EXPECT_EQ(text_of(key_input(static_cast<ScanCode>(code))), grey ? two(code) : "")
            << pc_keyboard::kKeypad[i].cap;
    }
}

// Alt with a letter key gives NUL and the key's make code, whatever the layout types on it;
// Alt with the keys of the top row from 1 to = gives 120 to 131 in the row's order.
TEST_F(Keyboard, AltKeysReadAsTheirCodes) {
    for (const pc_keyboard::KeyRow& row : pc_keyboard::kMainRows) {
        for (size_t i = 0; i < row.plain.size(); ++i) {
            const auto code = static_cast<uint8_t>(row.first_code + i);
            const char cap = row.plain[i];
            const KeyInput plain = key_input(static_cast<ScanCode>(code), cap, kModAlt);
            // The same key with a character outside ASCII, as another layout may give. A
            // translation that judged by the character instead of the code would fail on it.
            const KeyInput foreign = key_input(static_cast<ScanCode>(code), 0x82, kModAlt);
            // The unshifted cap decides which rule applies. Keys that are neither letters nor in
            // the row starting at code 2 are not checked.
            if (cap >= 'a' && cap <= 'z') {
                EXPECT_EQ(text_of(plain), two(code)) << cap;
                EXPECT_EQ(text_of(foreign), two(code)) << cap;
            } else if (row.first_code == 2) {
                // Counted from the row's first key: '1' is i = 0 and gives 120, '=' is i = 11 and
                // gives 131.
                EXPECT_EQ(text_of(plain), two(static_cast<uint8_t>(120 + i))) << cap;
            }
        }
    }
}

TEST_F(Keyboard, QueueKeepsOrderAndStopsAtItsBound) {
    // Polling an empty queue returns at once with an empty text instead of waiting for a key.
    EXPECT_EQ(poll_key(), "");
    queue_key(key_input(ScanCode::space));
    queue_key(key_input(ScanCode::c, 'c'));
    queue_key(key_input(ScanCode::right));
    EXPECT_EQ(poll_key(), " ");
    EXPECT_EQ(poll_key(), "c");
    EXPECT_EQ(poll_key(), two('M'));
    EXPECT_EQ(poll_key(), "");

    // The queue holds 15 keys: a full one drops what arrives; the ring keeps working after
    // wrapping.
    for (int i = 0; i < 20; ++i)
        queue_key(key_input(ScanCode::a, static_cast<uint8_t>('a' + i)));
    // Of the 20 keys, 'a' to 'o' are kept and 'p' to 't' dropped: the newest are lost, not the
    // oldest. Three keys have already passed through, so the 15 do not start at the ring's first
    // place.
    EXPECT_EQ(key_queue_length(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(poll_key(), Text(1, 'a' + i));
    EXPECT_EQ(poll_key(), "");
    // A queue that was full and has been read empty takes keys again.
    queue_key(key_input(ScanCode::z, 'z'));
    EXPECT_EQ(poll_key(), "z");
}

// Two keys are queued, so discarding just the next one would not pass.
TEST_F(Keyboard, DiscardEmptiesTheQueue) {
    queue_key(key_input(ScanCode::space));
    queue_key(key_input(ScanCode::space));
    discard_queued_keys();
    EXPECT_EQ(key_queue_length(), 0);
    EXPECT_EQ(poll_key(), "");
}

TEST(KeyText, TextEqualAndSecondChar) {
    // Both hold two characters, the first of them NUL, so they also show that a text does not end
    // there.
    const Text nul_c{'\0', 'c'};
    const Text nul_k{'\0', 'K'};
    struct EqualCase {
        Text a, b;
        bool equal;
    };
    // Length and case count: "c" differs from "C" and from NUL with 'c', and an empty text from a
    // space.
    const EqualCase equal_cases[] = {
        {"c", "c", true}, {"c", "C", false},    {"c", nul_c, false}, {"", " ", false},
        {"", "", true},   {nul_k, nul_k, true}, {"M", nul_k, false},
    };
    for (const EqualCase& c : equal_cases)
        EXPECT_EQ(text_equal(c.a, c.b), c.equal) << c.a << "|" << c.b;

    struct SecondCase {
        Text text, second;
    };
    // A text shorter than two characters gives an empty one. From a longer text only the second
    // character is taken: "abc" gives "b", not "bc".
    const SecondCase second_cases[] = {
        {"", ""}, {" ", ""}, {"M", ""}, {nul_k, "K"}, {Text{'\0', 'M'}, "M"}, {"abc", "b"},
    };
    for (const SecondCase& c : second_cases)
        EXPECT_EQ(second_char(c.text), c.second);
}

// Every combination of Shift, Ctrl and Alt: bit 0 Shift, bit 1 Ctrl, bit 2 Alt.
TEST(ModifierBits, EachHeldModifierSetsItsOwnBit) {
    // Counts through the 8 combinations; 5, binary 101, is Shift and Alt held without Ctrl.
    for (int combination = 0; combination < 8; ++combination) {
        const bool shift = (combination & 1) != 0;
        const bool ctrl = (combination & 2) != 0;
        const bool alt = (combination & 4) != 0;
        const uint8_t bits = modifier_bits({shift, ctrl, alt});
        EXPECT_EQ((bits & kModShift) != 0, shift) << combination;
        EXPECT_EQ((bits & kModCtrl) != 0, ctrl) << combination;
        EXPECT_EQ((bits & kModAlt) != 0, alt) << combination;
        // Nothing beyond the three masks may be set, so with no modifier held the result is
        // exactly 0.
        EXPECT_EQ(bits & ~(kModShift | kModCtrl | kModAlt), 0) << combination;
    }
    EXPECT_EQ(kModShift | kModCtrl | kModAlt, 7);  // three distinct bits
}

}  // namespace

// How the SDL window notices a gamepad before it starts SDL's game controller code: the kernel's
// list of input devices, here a folder laid out as /sys/class/input, with the capability bitmaps
// of real devices (as sysfs writes them, 64-bit words, the highest first).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sdl/pad_watch.h"
#include "tests/temp_folder.h"

namespace {

// The "key" capabilities of a few devices, each with the buttons the kernel's input codes say.
// A keyboard: keys only, below BTN_MISC (0x100).
constexpr const char* kKeyboardKeys = "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe";
// A mouse: BTN_LEFT to BTN_EXTRA, 0x110 to 0x114 (bits 16 to 20 of the fifth word).
constexpr const char* kMouseKeys = "1f0000 0 0 0 0";
// A touch pad: BTN_LEFT, BTN_TOOL_FINGER (0x145), BTN_TOUCH (0x14a) and the like.
constexpr const char* kTouchpadKeys = "6420 10000 0 0 0 0";
// A gamepad: BTN_SOUTH (0x130) to BTN_THUMBR (0x13e), bits 48 to 62 of the fifth word.
constexpr const char* kGamepadKeys = "7cdb000000000000 0 0 0 0";
// A joystick: BTN_TRIGGER (0x120) to BTN_BASE6 (0x12b).
constexpr const char* kJoystickKeys = "fff00000000 0 0 0 0";
// A dance mat's or a wheel's extra buttons alone: BTN_TRIGGER_HAPPY1 (0x2c0) on, the twelfth word.
constexpr const char* kTriggerHappyKeys = "f 0 0 0 0 0 0 0 0 0 0 0";

struct Device {
    std::string name;  // inputN, eventN, jsN, mouseN
    std::string keys;  // its capabilities/key; none for a node of a device
};

void add_device(const TempFolder& folder, const Device& device) {
    std::filesystem::create_directories(folder.path / device.name / "capabilities");
    if (!device.keys.empty())
        write_all(folder.path / device.name / "capabilities" / "key", device.keys + "\n");
}

TEST(PadWatch, FindsAGamepadAmongTheInputDevices) {
    const struct {
        const char* name;
        std::vector<Device> devices;
        PadWatch::Found found;
    } cases[] = {
        {"no device", {}, PadWatch::Found::none},
        {"a keyboard, a mouse and a touch pad",
         {{"input0", kKeyboardKeys},
          {"event0", ""},
          {"input1", kMouseKeys},
          {"mouse0", ""},
          {"event1", ""},
          {"input2", kTouchpadKeys}},
         PadWatch::Found::none},
        {"a gamepad beside a keyboard",
         {{"input0", kKeyboardKeys}, {"input5", kGamepadKeys}, {"event5", ""}},
         PadWatch::Found::pad},
        {"a joystick", {{"input3", kJoystickKeys}}, PadWatch::Found::pad},
        {"extra buttons alone", {{"input9", kTriggerHappyKeys}}, PadWatch::Found::pad},
        {"the joystick driver's node", {{"js0", ""}}, PadWatch::Found::pad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const Device& device : c.devices)
            add_device(folder, device);
        PadWatch watch(folder.path.string());
        EXPECT_EQ(watch.look(), c.found);
    }
}

TEST(PadWatch, NoticesAGamepadPluggedInLater) {
    TempFolder folder;
    add_device(folder, {"input0", kKeyboardKeys});
    PadWatch watch(folder.path.string());
    EXPECT_EQ(watch.look(), PadWatch::Found::none);
    EXPECT_EQ(watch.look(), PadWatch::Found::none);
    add_device(folder, {"input7", kGamepadKeys});
    EXPECT_EQ(watch.look(), PadWatch::Found::pad);
}

TEST(PadWatch, WithoutTheListOnlySdlCanTell) {
    TempFolder folder;
    PadWatch watch((folder.path / "missing").string());
    EXPECT_EQ(watch.look(), PadWatch::Found::no_list);
}

// The bitmaps' words as a 32-bit kernel writes them: the same bits, twice as many words.
TEST(PadWatch, ReadsBitmapsOfEitherWordSize) {
    const struct {
        const char* text;
        int bits_per_word;
        int first_bit;
        int end_bit;
        bool has_any;
    } cases[] = {
        {"7cdb000000000000 0 0 0 0", 64, 0x130, 0x131, true},
        {"7cdb000000000000 0 0 0 0", 64, 0x100, 0x130, false},
        {"7cdb0000 0 0 0 0 0 0 0 0 0", 32, 0x130, 0x131, true},
        {"7cdb0000 0 0 0 0 0 0 0 0 0", 32, 0x100, 0x130, false},
        {"1 0", 64, 64, 65, true},
        {"1 0", 64, 0, 64, false},
        {"1", 64, 0, 1, true},
        {"", 64, 0, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.bits_per_word));
        EXPECT_EQ(bitmap_has_any(c.text, c.bits_per_word, c.first_bit, c.end_bit), c.has_any);
    }
}

}  // namespace

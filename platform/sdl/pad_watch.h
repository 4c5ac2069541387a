// How the window notices a gamepad without SDL's game controller code, which, once started,
// looks for devices at every pump of the events (two more polls of its device monitors a wait)
// and loads libudev: the kernel's list of input devices (/sys/class/input on Linux) is read now
// and then, and a device with a gamepad's or a joystick's buttons starts that code. Where there
// is no such list, the code starts at once. Includes no SDL, so that a unit test can check it
// against a folder of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PadWatch {
  public:
    // The folder of the input devices, as the kernel lists them.
    static constexpr const char* kInputClassFolder = "/sys/class/input";
    // How often the list is read again: a pad plugged in is noticed within this.
    static constexpr int64_t kLookNs = 1'000'000'000;

    enum class Found : uint8_t {
        none,     // no gamepad among the devices
        pad,      // a device with a gamepad's or a joystick's buttons, or a joystick node (jsN)
        no_list,  // the folder cannot be read: only SDL's own code can tell
    };

    explicit PadWatch(std::string folder = kInputClassFolder) : folder_(std::move(folder)) {}

    // Reads the list; each device is looked at once, when it first appears in it.
    Found look();

  private:
    bool is_pad(const std::string& name) const;

    std::string folder_;
    std::vector<std::string> seen_;
};

// Whether a kernel bitmap as sysfs writes it (hexadecimal words of bits_per_word bits, the
// highest first, separated by spaces) has any bit of [first_bit, end_bit) set.
bool bitmap_has_any(const std::string& text, int bits_per_word, int first_bit, int end_bit);

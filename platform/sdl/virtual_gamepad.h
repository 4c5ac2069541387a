// A test hook, built only into the test build's program (PLUMMET_TESTS): with
// PLUMMET_VIRTUAL_GAMEPAD=FILE in the environment, one of SDL's virtual gamepads (all the
// standard buttons and axes) is driven by the lines appended to FILE, read as the waits look at
// the gamepads (tests/window_gamepad.sh). A line is one of
//   attach | detach | press BUTTON | release BUTTON | axis AXIS VALUE
// with SDL's names of the buttons and axes (a, b, x, dpleft, dpright, leftx, ...) and VALUE
// from -32768 to 32767. A line that is none of these is reported and skipped.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class VirtualGamepad {
  public:
    // Starts SDL's game controller code, as a gamepad that appears does; false when it cannot.
    using StartPads = std::function<bool()>;

    // The gamepad of the file that PLUMMET_VIRTUAL_GAMEPAD names; nothing without the variable.
    // Its attach starts SDL's code by start_pads first.
    static std::unique_ptr<VirtualGamepad> from_environment(StartPads start_pads);

    VirtualGamepad(const char* path, StartPads start_pads);
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    // Applies the whole lines appended to the file since the last look.
    void read_commands();

  private:
    void apply(std::string_view line);
    void attach();
    void detach();

    std::string path_;
    StartPads start_pads_;
    int fd_ = -1;
    std::string pending_;
    SDL_Joystick* joystick_ = nullptr;
};

/*
 * Drives one SDL virtual gamepad from lines of text in a file. read_commands drains the file into
 * pending_, cuts off each whole line and hands it to apply, which parses it and either attaches or
 * detaches the pad or sets a button or axis. joystick_ is the state these share: it is null while
 * no pad is attached, and attach must have succeeded before a press or axis line has an effect.
 */
#include "platform/sdl/virtual_gamepad.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The text with every byte that is no printable ASCII as '?', for a message on the terminal.
std::string printable(std::string text) {
    for (char& c : text)
        if (c < ' ' || c > '~') c = '?';
    return text;
}

// Six characters are enough for "-32768" and keep atoi from overflowing. A lone "-" or "+5" is
// refused by its characters, while "40000" passes those checks and fails the range.
bool is_axis_value(const std::string& text) {
    if (text.empty() || text.size() > 6) return false;
    const size_t digits = text[0] == '-' ? 1 : 0;
    if (digits == text.size()) return false;
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    const int value = std::atoi(text.c_str());
    return value >= SDL_JOYSTICK_AXIS_MIN && value <= SDL_JOYSTICK_AXIS_MAX;
}

}  // namespace

std::unique_ptr<VirtualGamepad> VirtualGamepad::from_environment(StartPads start_pads) {
    const char* path = SDL_getenv("PLUMMET_VIRTUAL_GAMEPAD");
    if (path == nullptr || *path == 0) return nullptr;
    return std::make_unique<VirtualGamepad>(path, std::move(start_pads));
}

VirtualGamepad::VirtualGamepad(const char* path, StartPads start_pads)
    : path_(path), start_pads_(std::move(start_pads)) {
    // Non-blocking, so that neither the open nor a later read holds up the caller when the path is
    // a FIFO. After a failed open the object stays usable, but read_commands does nothing.
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        std::fprintf(stderr, "plummet: PLUMMET_VIRTUAL_GAMEPAD: cannot read %s: %s\n",
                     printable(path).c_str(), std::strerror(errno));
}

VirtualGamepad::~VirtualGamepad() {
    detach();
    if (fd_ >= 0) ::close(fd_);
}

void VirtualGamepad::read_commands() {
    if (fd_ < 0) return;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        // End of file, no data yet and an error all end the loop; the next call reads on from the
        // same offset.
        if (got <= 0) break;
        pending_.append(buffer, static_cast<size_t>(got));
    }
    // With "press a\npre" pending, "press a" is applied and "pre" stays until the rest of its line
    // arrives.
    for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        apply(std::string_view(pending_).substr(0, end));
        // Erased only after apply returns, since the view it was given points into pending_.
        pending_.erase(0, end + 1);
    }
}

void VirtualGamepad::apply(std::string_view line) {
    // Takes the next space-separated word off the front of line; an empty string means that none
    // was left.
    const auto word = [&line]() {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::string();
        const size_t end = line.find(' ', start);
        std::string w(line.substr(start, end - start));
        line = end == std::string_view::npos ? std::string_view() : line.substr(end);
        return w;
    };
    const std::string command = word();
    const std::string name = word();
    const std::string value = word();
    if (command == "attach" && name.empty()) {
        attach();
    } else if (command == "detach" && name.empty()) {
        detach();
    } else if ((command == "press" || command == "release") && value.empty() &&
               SDL_GameControllerGetButtonFromString(name.c_str()) !=
                   SDL_CONTROLLER_BUTTON_INVALID) {
        // A valid command without an attached pad is dropped without a message.
        if (joystick_ != nullptr)
            SDL_JoystickSetVirtualButton(joystick_,
                                         SDL_GameControllerGetButtonFromString(name.c_str()),
                                         command == "press" ? 1 : 0);
    } else if (command == "axis" &&
               SDL_GameControllerGetAxisFromString(name.c_str()) != SDL_CONTROLLER_AXIS_INVALID &&
               is_axis_value(value)) {
        if (joystick_ != nullptr)
            SDL_JoystickSetVirtualAxis(joystick_, SDL_GameControllerGetAxisFromString(name.c_str()),
                                       static_cast<Sint16>(std::atoi(value.c_str())));
    } else {
        std::fprintf(stderr, "plummet: PLUMMET_VIRTUAL_GAMEPAD: %s: not a command: %s %s %s\n",
                     printable(path_).c_str(), printable(command).c_str(), printable(name).c_str(),
                     printable(value).c_str());
    }
}

void VirtualGamepad::attach() {
    if (joystick_ != nullptr) return;
    if (!start_pads_()) {
        std::fprintf(stderr, "plummet: PLUMMET_VIRTUAL_GAMEPAD: cannot attach: %s\n",
                     SDL_GetError());
        return;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Every standard button and axis, so that each one's index is its SDL enumerator.
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    // One bit for each index below the maximum: 6 axes give (1 << 6) - 1 = 0x3F.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "plummet virtual gamepad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
    if (joystick_ == nullptr)
        std::fprintf(stderr, "plummet: PLUMMET_VIRTUAL_GAMEPAD: cannot attach: %s\n",
                     SDL_GetError());
}

void VirtualGamepad::detach() {
    if (joystick_ == nullptr) return;
    // Read before the close, which ends the handle. Device indices shift as gamepads come and go,
    // so the one to detach is looked up by this id.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}

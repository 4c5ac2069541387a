#include "platform/sdl/sdl_gamepad.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>


namespace {

// Gamepads are read this often while one is open: SDL reads their devices as it pumps events,
// which the X connection does not wake.
constexpr int64_t kPadLookNs = 10'000'000;
constexpr float kAxisFull = 32767.0f;

}  // namespace

// --- The virtual gamepad ----------------------------------------------------------------------

// One of SDL's virtual gamepads (all the standard buttons and axes), driven by the lines
// appended to a file, read as the waits look at the gamepads. A line is one of
//   attach | detach | press BUTTON | release BUTTON | axis AXIS VALUE
// with SDL's names of the buttons and axes (a, b, x, dpleft, dpright, leftx, ...) and VALUE
// from -32768 to 32767. A line that is none of these is reported and skipped.
class VirtualGamepad {
  public:
    explicit VirtualGamepad(const char* path) : path_(path) {
        fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            std::fprintf(stderr, "plummet: PLUMMET_VIRTUAL_GAMEPAD: cannot read %s: %s\n", path,
                         std::strerror(errno));
    }
    ~VirtualGamepad() {
        detach();
        if (fd_ >= 0) ::close(fd_);
    }
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    // Applies the whole lines appended to the file since the last look.
    void read_commands() {
        if (fd_ < 0) return;
        char buffer[512];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            pending_.append(buffer, static_cast<size_t>(got));
        }
        for (size_t end = pending_.find('\n'); end != std::string::npos;
             end = pending_.find('\n')) {
            apply(std::string_view(pending_).substr(0, end));
            pending_.erase(0, end + 1);
        }
    }

  private:
    void apply(std::string_view line) {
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
            if (joystick_ != nullptr)
                SDL_JoystickSetVirtualButton(joystick_,
                                             SDL_GameControllerGetButtonFromString(name.c_str()),
                                             command == "press" ? 1 : 0);
        } else if (command == "axis" &&
                   SDL_GameControllerGetAxisFromString(name.c_str()) !=
                       SDL_CONTROLLER_AXIS_INVALID &&
                   is_axis_value(value)) {
            if (joystick_ != nullptr)
                SDL_JoystickSetVirtualAxis(joystick_,
                                           SDL_GameControllerGetAxisFromString(name.c_str()),
                                           static_cast<Sint16>(std::atoi(value.c_str())));
        } else {
            std::fprintf(stderr, "plummet: PLUMMET_VIRTUAL_GAMEPAD: %s: not a command: %s %s %s\n",
                         path_.c_str(), command.c_str(), name.c_str(), value.c_str());
        }
    }

    static bool is_axis_value(const std::string& text) {
        if (text.empty() || text.size() > 6) return false;
        const size_t digits = text[0] == '-' ? 1 : 0;
        if (digits == text.size()) return false;
        for (size_t i = digits; i < text.size(); ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        const int value = std::atoi(text.c_str());
        return value >= SDL_JOYSTICK_AXIS_MIN && value <= SDL_JOYSTICK_AXIS_MAX;
    }

    void attach() {
        if (joystick_ != nullptr) return;
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // Every standard button and axis, so that each one's index is its SDL enumerator.
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = "plummet virtual gamepad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0) joystick_ = SDL_JoystickOpen(index);
        if (joystick_ == nullptr)
            std::fprintf(stderr, "plummet: PLUMMET_VIRTUAL_GAMEPAD: cannot attach: %s\n",
                         SDL_GetError());
    }

    void detach() {
        if (joystick_ == nullptr) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    std::string path_;
    int fd_ = -1;
    std::string pending_;
    SDL_Joystick* joystick_ = nullptr;
};

// --- The gamepads -----------------------------------------------------------------------------

SdlGamepads::SdlGamepads() = default;

SdlGamepads::~SdlGamepads() {
    stop();
}

void SdlGamepads::start() {
    if (started_) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    started_ = true;
    if (const char* path = SDL_getenv("PLUMMET_VIRTUAL_GAMEPAD"); path != nullptr && *path != 0)
        virtual_ = std::make_unique<VirtualGamepad>(path);
}

void SdlGamepads::stop() {
    if (!started_) return;
    virtual_.reset();
    for (OpenPad& pad : pads_)
        SDL_GameControllerClose(pad.controller);
    pads_.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
}

void SdlGamepads::open(int device_index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    for (const OpenPad& pad : pads_)
        if (pad.id == id) return;  // present at start and announced again
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller != nullptr) pads_.push_back({controller, id, PadControls{}});
}

void SdlGamepads::close(SDL_JoystickID id) {
    const auto pad = std::find_if(pads_.begin(), pads_.end(),
                                  [id](const OpenPad& open) { return open.id == id; });
    if (pad == pads_.end()) return;
    SDL_GameControllerClose(pad->controller);
    pads_.erase(pad);
}

bool SdlGamepads::take_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            open(event.cdevice.which);  // a device index
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            close(event.cdevice.which);  // an instance id
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return true;
        default:
            return false;
    }
}

bool SdlGamepads::send_keys(int64_t now_ns, KeySink& keys) {
    if (!started_) return false;
    if (virtual_) virtual_->read_commands();
    ControlSet held;
    for (OpenPad& pad : pads_) {
        SDL_GameController* c = pad.controller;
        const auto button = [c](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(c, b) != 0;
        };
        const float stick_x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX) / kAxisFull;
        held = held | pad.controls.read({.dpad_left = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                                         .dpad_right = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                                         .south = button(SDL_CONTROLLER_BUTTON_A),
                                         .east = button(SDL_CONTROLLER_BUTTON_B),
                                         .west = button(SDL_CONTROLLER_BUTTON_X),
                                         .stick_x = stick_x});
    }
    return send_control_keys(held_, now_ns, held, keys) > 0;
}

int64_t SdlGamepads::next_look_ns(int64_t now_ns, const KeySink& keys) const {
    int64_t next = held_.next_repeat_ns(keys.queued_keys());
    if (need_pumping()) next = std::min(next, now_ns + kPadLookNs);
    return next;
}

bool SdlGamepads::need_pumping() const {
    return !pads_.empty() || virtual_ != nullptr;
}

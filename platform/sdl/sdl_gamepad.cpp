/*
 * Turns the state of the open gamepads into key input. Until a device list shows a gamepad, SDL's
 * controller code stays off and only the list is read now and then; after that, SDL's device
 * events open and close pads. Buttons and stick are polled in send_keys, not taken from events,
 * and next_look_ns tells a waiting caller when to poll again.
 */
#include "platform/sdl/sdl_gamepad.h"

#include <algorithm>

#if PLUMMET_VIRTUAL_GAMEPAD
#include "platform/sdl/virtual_gamepad.h"
#endif

namespace {

// Gamepads are read this often while one is open: SDL reads their devices as it pumps events,
// which the X connection does not wake.
constexpr int64_t kPadLookNs = 10'000'000;
constexpr float kAxisFull = 32767.0f;

}  // namespace

// --- The gamepads -----------------------------------------------------------------------------

SdlGamepads::SdlGamepads() = default;

SdlGamepads::~SdlGamepads() {
    stop();
}

void SdlGamepads::start() {
    if (started_) return;
    started_ = true;
    watch_ = PadWatch();
    // Only a readable list without a gamepad is worth watching; a pad found, or no list at all,
    // starts SDL at once.
    watching_ = watch_.look() == PadWatch::Found::none;
    next_watch_ns_ = 0;  // set at the first look of a wait
    if (!watching_) start_sdl();
#if PLUMMET_VIRTUAL_GAMEPAD
    virtual_ = VirtualGamepad::from_environment([this] { return start_sdl(); });
#endif
}

// Ends the watching even when SDL fails to start, so the list is not read again until the next
// start. The flag keeps repeated calls to one initialisation, matching the single quit in stop.
bool SdlGamepads::start_sdl() {
    watching_ = false;
    if (!sdl_started_) sdl_started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return sdl_started_;
}

// Reads the list of devices when it is due; a gamepad in it starts SDL's code.
void SdlGamepads::watch(int64_t now_ns) {
    if (!watching_ || now_ns < next_watch_ns_) return;
    // A zero time means no wait has begun: start has just read the list, so the first call only
    // sets the time. Called first at 5 s, it reads the list again at 6 s.
    if (next_watch_ns_ != 0 && watch_.look() != PadWatch::Found::none) {
        start_sdl();
        return;
    }
    next_watch_ns_ = now_ns + PadWatch::kLookNs;
}

void SdlGamepads::stop() {
    if (!started_) return;
#if PLUMMET_VIRTUAL_GAMEPAD
    virtual_.reset();
#endif
    // Controllers are closed while their subsystem still runs, before it is quit below.
    for (OpenPad& pad : pads_)
        SDL_GameControllerClose(pad.controller);
    pads_.clear();
    if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    sdl_started_ = false;
    watching_ = false;
    started_ = false;
}

void SdlGamepads::open(int device_index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    // Pads are known by instance id, since a device index can shift as devices come and go.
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
            // Claimed but not acted on, as send_keys reads the current state itself.
            return true;
        default:
            return false;
    }
}

bool SdlGamepads::send_keys(int64_t now_ns, KeySink& keys) {
    if (!started_) return false;
    watch(now_ns);
#if PLUMMET_VIRTUAL_GAMEPAD
    if (virtual_) virtual_->read_commands();
#endif
    // The union over the pads: a control held on two pads stays held until both let go, and a
    // closed pad no longer adds anything.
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
    // A watch time still at zero is left out, or the wait would end at once.
    if (watching_ && next_watch_ns_ != 0) next = std::min(next, next_watch_ns_);
    return next;
}

bool SdlGamepads::need_pumping() const {
#if PLUMMET_VIRTUAL_GAMEPAD
    if (virtual_ != nullptr) return true;
#endif
    return !pads_.empty();
}

#include "platform/win32/win32_gamepads.h"

#include <windows.h>
// After windows.h, whose types it uses; only the types are taken, the functions are looked up.
#include <xinput.h>

#include <algorithm>

#include "platform/win32/xinput_pad.h"

namespace {

using GetState = DWORD(WINAPI*)(DWORD user_index, XINPUT_STATE* state);

// A connected gamepad is read this often. Asking XInput about an empty slot is slow (it looks
// for the device each time), so empty slots are asked about only this often for a few seconds
// after a device was plugged in (XInput may know of it a little after the system tells), and
// otherwise seldom, should the system's word not come.
constexpr int64_t kConnectedLookNs = 10'000'000;
constexpr int64_t kEmptyLookNs = 1'000'000'000;
constexpr int64_t kOftenAfterChangeNs = 5'000'000'000;
constexpr int64_t kEmptySeldomLookNs = 10'000'000'000;

// Windows 8 and later have xinput1_4; Vista and 7 have xinput9_1_0, which reads the same
// state of the same gamepads.
constexpr const wchar_t* kXInputDlls[] = {L"xinput1_4.dll", L"xinput9_1_0.dll"};

}  // namespace

bool Win32Gamepads::start() {
    if (get_state_ != nullptr) return true;
    for (const wchar_t* dll : kXInputDlls) {
        // From the system folder only, never a DLL of the same name beside the program.
        HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) continue;
        FARPROC get_state = GetProcAddress(module, "XInputGetState");
        if (get_state == nullptr) {
            FreeLibrary(module);
            continue;
        }
        module_ = module;
        get_state_ = reinterpret_cast<void*>(get_state);
        slots_ = {};
        often_until_ns_ = 0;
        held_ = {};
        return true;
    }
    return false;
}

void Win32Gamepads::stop() {
    if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
    module_ = nullptr;
    get_state_ = nullptr;
    slots_ = {};
    held_ = {};
}

bool Win32Gamepads::send_keys(int64_t now_ns, KeySink& keys) {
    if (get_state_ == nullptr) return false;
    const auto get_state = reinterpret_cast<GetState>(get_state_);
    ControlSet held;
    for (DWORD i = 0; i < kSlots; ++i) {
        Slot& slot = slots_[i];
        if (now_ns >= slot.next_look_ns) {
            XINPUT_STATE state{};
            slot.connected = get_state(i, &state) == ERROR_SUCCESS;
            const int64_t empty_look_ns =
                now_ns < often_until_ns_ ? kEmptyLookNs : kEmptySeldomLookNs;
            slot.next_look_ns = now_ns + (slot.connected ? kConnectedLookNs : empty_look_ns);
            if (slot.connected) {
                const XINPUT_GAMEPAD& pad = state.Gamepad;
                slot.held = slot.controls.read(
                    xinput_pad_reading({pad.wButtons, pad.bLeftTrigger, pad.bRightTrigger,
                                        pad.sThumbLX, pad.sThumbLY, pad.sThumbRX, pad.sThumbRY}));
            } else {
                slot.controls = {};  // unplugged: what it held is let go
                slot.held = {};
            }
        }
        held = held | slot.held;
    }
    return send_control_keys(held_, now_ns, held, keys) > 0;
}

void Win32Gamepads::devices_changed(int64_t now_ns) {
    if (get_state_ == nullptr) return;
    often_until_ns_ = now_ns + kOftenAfterChangeNs;
    for (Slot& slot : slots_)
        if (!slot.connected) slot.next_look_ns = now_ns;
}

int64_t Win32Gamepads::next_look_ns(int64_t /*now_ns*/, const KeySink& keys) const {
    if (get_state_ == nullptr) return kNoDeadline;
    int64_t next = held_.next_repeat_ns(keys.queued_keys());
    for (const Slot& slot : slots_)
        next = std::min(next, slot.next_look_ns);
    return next;
}

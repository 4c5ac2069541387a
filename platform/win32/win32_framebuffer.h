// The Win32 window's framebuffer: a DIB section of the client area's size, 32-bit 0x00RRGGBB
// pixels, top row first, with the picture fitted to it (platform/scaling/window_picture.h), and
// the memory device context it is copied to the window from.
#pragma once

#include <windows.h>

#include "platform/scaling/window_picture.h"
#include "platform/window_core/window_trace.h"

class Win32Framebuffer {
  public:
    Win32Framebuffer() = default;
    ~Win32Framebuffer() { free(); }
    Win32Framebuffer(const Win32Framebuffer&) = delete;
    Win32Framebuffer& operator=(const Win32Framebuffer&) = delete;

    // Made anew at the window's client area, black, with the last frame rescaled into its
    // picture; none while the area is empty (minimised).
    void make(HWND window, HDC window_dc);
    void free();
    bool made() const { return dib_ != nullptr; }

    // How the picture is scaled from now on.
    void set_scale(ScaleMode mode) { picture_.set_scale(mode); }
    // Writes the frame and copies what changed to dc; time adds up the copy.
    void present(const Frame& frame, HDC dc, DisplayTime& time);
    // Copies the area r to dc, or fills it with the letterbox colour while there is none.
    void paint(HDC dc, const RECT& r) const;

  private:
    HDC memory_dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ old_bitmap_ = nullptr;
    WindowPicture picture_;
};

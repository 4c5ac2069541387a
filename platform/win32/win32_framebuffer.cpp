/*
 * Holds the window's picture in a bitmap that the program writes directly and GDI copies from.
 * After make sizes it to the client area, present writes each frame and copies only the changed
 * rectangles. paint restores an area from the same bitmap, with no new frame.
 */
#include "platform/win32/win32_framebuffer.h"

void Win32Framebuffer::make(HWND window, HDC window_dc) {
    free();
    RECT client{};
    GetClientRect(window, &client);
    const int width_px = client.right - client.left;
    const int height_px = client.bottom - client.top;
    if (width_px <= 0 || height_px <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_px;
    info.bmiHeader.biHeight = -height_px;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_ = CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib_ == nullptr) return;
    memory_dc_ = CreateCompatibleDC(window_dc);
    old_bitmap_ = SelectObject(memory_dc_, dib_);
    // 32-bit rows need no padding, so the stride equals the width.
    picture_.fit(static_cast<uint32_t*>(bits), width_px, height_px, width_px);
}

void Win32Framebuffer::free() {
    if (memory_dc_ != nullptr) {
        // A bitmap still selected into a device context can't be deleted.
        SelectObject(memory_dc_, old_bitmap_);
        DeleteDC(memory_dc_);
    }
    if (dib_ != nullptr) DeleteObject(dib_);
    memory_dc_ = nullptr;
    dib_ = nullptr;
    old_bitmap_ = nullptr;
    // The pixel memory went with the bitmap.
    picture_.forget_output();
}

void Win32Framebuffer::present(const Frame& frame, HDC dc, DisplayTime& time) {
    const std::vector<PixelRect>& changed = picture_.write(frame);
    time.measure([&] {
        for (const PixelRect& r : changed)
            BitBlt(dc, r.left_px, r.top_px, r.width_px, r.height_px, memory_dc_, r.left_px,
                   r.top_px, SRCCOPY);
        // GDI may batch the copies: this finishes them inside the measured time and before the
        // next write to the pixels.
        GdiFlush();
    });
}

void Win32Framebuffer::paint(HDC dc, const RECT& r) const {
    if (memory_dc_ != nullptr) {
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory_dc_, r.left, r.top,
               SRCCOPY);
        return;
    }
    // COLORREF has red lowest: 0x112233 becomes 0x332211.
    const HBRUSH bars = CreateSolidBrush(
        RGB(kLetterboxRgb >> 16 & 0xFF, kLetterboxRgb >> 8 & 0xFF, kLetterboxRgb & 0xFF));
    FillRect(dc, &r, bars);
    DeleteObject(bars);
}

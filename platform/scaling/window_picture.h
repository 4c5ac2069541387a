// A window's whole output as a framebuffer of its size: the letterboxed 4:3 picture with the
// frame scaled into it, and the bars around it. Every window backend follows the one resize
// rule here: any change of the output rescales the picture and rewrites the output whole.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scaling/scaled_frame_writer.h"

class WindowPicture {
  public:
    // The output's pixels are words in the given order (a window's framebuffer: 0xFFRRGGBB; a
    // canvas's ImageData: the bytes R, G, B, 255).
    explicit WindowPicture(PixelOrder order = PixelOrder::xrgb8888) : order_(order) {}

    // The output is width_px x height_px pixels at pixels, rows pitch_px apart.
    // When it is another than last time (its size or its place), the picture is fitted to it,
    // the bars are filled with kLetterboxRgb and the last frame is written into the picture, and
    // this returns true: the whole output is to be shown.
    bool fit(uint32_t* pixels, int width_px, int height_px, int pitch_px);
    // How the frame is scaled into the picture; the next fit rewrites the output whole.
    void set_scale(ScaleMode mode) {
        writer_.set_scale(mode);
        forget_output();
    }
    // Forgets the output (its pixels were lost, or are to be shown anew): the next fit rewrites
    // it whole, even at the same size and place.
    void forget_output() { pixels_ = nullptr; }

    // Writes the frame into the output and returns the rectangles of the output it changed,
    // valid until the next call.
    const std::vector<PixelRect>& write(const Frame& frame);

    // The picture's rectangle in the output.
    const PixelRect& picture() const { return picture_; }

  private:
    uint32_t* picture_pixels() const;
    const std::vector<PixelRect>& in_output(const std::vector<PixelRect>& changed);

    PixelOrder order_ = PixelOrder::xrgb8888;
    uint32_t* pixels_ = nullptr;
    int width_px_ = 0;
    int height_px_ = 0;
    int pitch_px_ = 0;
    PixelRect picture_;
    ScaledFrameWriter writer_;
    std::vector<PixelRect> changed_;
};

// What window backends share to show the 640 x 350 picture at 4:3: scaling into a picture of any
// size, by nearest neighbour or by area weighting, that rewrites only what changed, and the
// letterboxed rectangle with the colour of its bars.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/scaling/area_frame_writer.h"
#include "platform/scaling/pixel_rect.h"
#include "platform/scaling/scale_mode.h"
#include "runtime/frame.h"

// Writes frames into a picture of any size, each output pixel showing the screen pixel under its
// centre (nearest neighbour) or, with ScaleMode::sharp, the area-weighted mean of the screen
// pixels under it (AreaFrameWriter), and rewrites only the screen rows that changed since the
// frame written before, over the columns that changed in them. A display whose output is already
// at its final size, such as a window's framebuffer, then spends its time on what moved.
class ScaledFrameWriter {
  public:
    // How the next frames are scaled (nearest neighbour until told); the next frame, or
    // write_again, is written whole.
    void set_scale(ScaleMode mode);
    ScaleMode scale() const { return mode_; }
    // A picture of the given size; the next frame is written whole.
    void set_picture_size(int width_px, int height_px);
    // Forgets the frame written before, so that the next one is written whole.
    void invalidate();

    // Writes the frame into the picture whose top left pixel is dst, rows dst_pitch_px apart,
    // and returns the rectangles of the picture that it changed (picture coordinates), valid
    // until the next call.
    const std::vector<PixelRect>& write(const Frame& frame, PixelOrder order, uint32_t* dst,
                                        int dst_pitch_px);

    // Writes the frame written last once more, whole (after the output was made anew); writes
    // nothing before the first frame.
    const std::vector<PixelRect>& write_again(PixelOrder order, uint32_t* dst, int dst_pitch_px);

  private:
    ScaleMode mode_ = ScaleMode::nearest;
    AreaFrameWriter area_;
    FrameChanges changes_;
    int width_px_ = 0;
    int height_px_ = 0;
    std::vector<uint16_t> source_x_;  // screen column under each picture column
    std::vector<int> first_column_;   // first picture column of each screen column, and width
    std::vector<int> first_row_;      // first picture row of each screen row, and height
    std::array<uint32_t, kScreenWidthPx> expanded_{};  // a screen row in output words
    std::vector<ColorIndex> previous_;                 // the frame written before
    std::array<uint32_t, 16> previous_rgb_{};
    bool have_previous_ = false;
    std::vector<PixelRect> changed_;
};

// The colour (0xRRGGBB) of the bars beside or above and below the 4:3 picture, in every backend.
// The page's style sheet and the window tests' scripts name it too; a test checks they agree.
inline constexpr uint32_t kLetterboxRgb = 0x000000;

// The largest 4:3 rectangle that fits an output of the given size, centred; the rest stays black.
PixelRect letterbox(int output_width_px, int output_height_px);

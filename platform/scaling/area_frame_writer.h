// Area-weighted scaling of the 640 x 350 picture into a picture of any size: each output pixel
// the mean of the screen pixels under it, each weighted by the area it covers, rounded to the
// nearest value, so that every screen pixel keeps its share of the picture at any size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/scaling/pixel_rect.h"
#include "runtime/frame.h"

// The pixels of one side of the screen that each output pixel covers, and how much of each:
// output pixel i of n covers [i S, (i + 1) S) and screen pixel s of S covers [s n, (s + 1) n)
// on a common line, and the weight is their overlap, divided by gcd(S, n) so that it stays small.
// An integer factor gives every output pixel one screen pixel.
struct AreaAxis {
    int screen_px = 0;
    int output_px = 0;
    int total = 0;                  // the weights of every output pixel add up to it
    int most_taps = 0;              // the most screen pixels that one output pixel covers
    std::vector<int> first_screen;  // the first screen pixel that output pixel i covers
    std::vector<int> taps;          // how many it covers
    std::vector<int> weight_at;     // where its weights start in weights
    std::vector<int> weights;
    std::vector<int> first_output;  // the first output pixel that covers screen pixel s
    std::vector<int> end_output;    // and the one after the last
};

// The axis for a side of screen_px pixels shown on output_px pixels (both > 0).
AreaAxis area_axis(int screen_px, int output_px);

// Writes frames into a picture of any size by area weighting, in integers, and rewrites only the
// output rows that show a screen row that changed since the frame written before, over the
// columns that show what changed in them.
class AreaFrameWriter {
  public:
    // A picture of the given size; the next frame is written whole.
    void set_picture_size(int width_px, int height_px);
    // Forgets the frame written before, so that the next one is written whole.
    void invalidate();

    // Writes the frame into the picture whose top left pixel is dst, rows dst_pitch_px apart,
    // and returns the rectangles of the picture that it changed (picture coordinates), valid
    // until the next call.
    const std::vector<PixelRect>& write(const Frame& frame, PixelOrder order, uint32_t* dst,
                                        int dst_pitch_px);
    // Writes the frame written last once more, whole (also after a new size or invalidate());
    // writes nothing before the first frame.
    const std::vector<PixelRect>& write_again(PixelOrder order, uint32_t* dst, int dst_pitch_px);
    // The frame written last, kept; no pixels before the first frame.
    Frame kept_frame() const {
        return Frame{previous_.empty() ? nullptr : previous_.data(), previous_rgb_};
    }

  private:
    struct OutputSpan {
        int first = 0;  // output columns [first, end)
        int end = 0;
    };
    struct ScreenColumns {
        int first = 0;  // screen columns [first, end)
        int end = 0;
    };
    uint32_t rounded_mean(uint32_t sum) const;
    ScreenColumns screen_columns(OutputSpan columns) const;
    int single_row(const Frame& frame, int y, OutputSpan columns) const;
    bool same_over(const Frame& frame, int row_a, int row_b, OutputSpan columns) const;
    const uint64_t* screen_row_sums(const Frame& frame, int sy, OutputSpan columns);
    void write_row(const Frame& frame, int y, int single, OutputSpan columns, PixelOrder order,
                   uint32_t* out);
    void note_changed(int y, OutputSpan columns);

    int width_px_ = 0;
    int height_px_ = 0;
    AreaAxis columns_;
    AreaAxis rows_;
    uint64_t divisor_ = 1;  // the weight of a whole output pixel: columns_.total * rows_.total
    uint64_t magic_ = 0;    // n / divisor_ rounded down is (n * magic_) >> shift_
    int shift_ = 0;
    std::vector<uint8_t> quotients_;  // (n + divisor_ / 2) / divisor_ for every n, when small
    std::vector<uint8_t> column_quotients_;  // the same for a sum across one screen row
    std::array<uint64_t, 16> packed_{};      // each colour's red, green and blue, 21 bits apart
    std::array<uint32_t, 16> words_{};       // each colour's output pixel
    std::vector<int> column_left_;           // at most two screen columns under each output column
    std::vector<int> column_right_;
    std::vector<int> column_left_weight_;
    std::vector<uint64_t> sums_;             // screen rows scaled across, in a ring of most taps
    std::vector<int> sums_row_;              // which screen row each slot of the ring holds
    std::vector<OutputSpan> sums_columns_;   // and over which output columns
    std::vector<const uint64_t*> tap_rows_;  // the sums of the screen rows under an output row
    std::vector<int> first_differing_;       // each screen row's first changed column, -1: none
    std::vector<int> last_differing_;        // and its last
    FrameChanges changes_;
    std::vector<ColorIndex> previous_;  // the frame written before
    std::array<uint32_t, 16> previous_rgb_{};
    bool have_previous_ = false;
    std::vector<PixelRect> changed_;
};

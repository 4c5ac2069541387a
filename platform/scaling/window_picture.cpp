/*
 * Fits the 4:3 picture into a window's output and keeps both drawn. A new output places the
 * picture, sizes the writer to it, paints the bars and redraws the last frame; later writes touch
 * only the picture. The writer's rectangles are shifted from picture to output coordinates.
 */
#include "platform/scaling/window_picture.h"

#include <algorithm>
#include <cstddef>

bool WindowPicture::fit(uint32_t* pixels, int width_px, int height_px, int pitch_px) {
    if (pixels == pixels_ && width_px == width_px_ && height_px == height_px_ &&
        pitch_px == pitch_px_)
        return false;
    pixels_ = pixels;
    width_px_ = std::max(width_px, 0);
    height_px_ = std::max(height_px, 0);
    pitch_px_ = pitch_px;
    picture_ = letterbox(width_px_, height_px_);
    writer_.set_picture_size(picture_.width_px, picture_.height_px);
    if (pixels_ == nullptr) return true;
    const uint32_t bar = output_word(kLetterboxRgb, order_);
    for (int y = 0; y < height_px_; ++y) {
        uint32_t* row = pixels_ + static_cast<ptrdiff_t>(y) * pitch_px_;
        std::fill(row, row + width_px_, bar);
    }
    // Must follow the fill, which painted over the picture's area too; the returned rectangles are
    // dropped because true already means the whole output.
    writer_.write_again(order_, picture_pixels(), pitch_px_);
    return true;
}

// In a 1000 x 600 output the picture is 800 x 600 at left 100, top 0, so this is pixels_ + 100.
uint32_t* WindowPicture::picture_pixels() const {
    return pixels_ + static_cast<ptrdiff_t>(picture_.top_px) * pitch_px_ + picture_.left_px;
}

const std::vector<PixelRect>& WindowPicture::write(const Frame& frame) {
    if (pixels_ == nullptr) return in_output({});
    return in_output(writer_.write(frame, order_, picture_pixels(), pitch_px_));
}

const std::vector<PixelRect>& WindowPicture::in_output(const std::vector<PixelRect>& changed) {
    changed_.clear();
    for (const PixelRect& r : changed)
        changed_.push_back(
            {picture_.left_px + r.left_px, picture_.top_px + r.top_px, r.width_px, r.height_px});
    return changed_;
}

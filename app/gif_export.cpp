#include "app/gif_export.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "message/report.h"
#include "runtime/frame.h"

namespace {

constexpr int kPixels = kScreenWidthPx * kScreenHeightPx;
constexpr int kPaletteSize = 16;
constexpr int64_t kNsPerCs = 10'000'000;
// The delay field of a GIF image holds 16 bits of hundredths.
constexpr int64_t kMaxDelayCs = 65535;
// No pixel's 0xRRGGBB: the canvas before the first image.
constexpr uint32_t kNoColour = 0xFF000000u;

// The hundredth a time falls in, rounded to the nearest: frame boundaries are rounded, not the
// frames' lengths, so that the rounding carries and the sum of the delays stays within half a
// hundredth of the run's time.
int64_t centiseconds(int64_t time_ns) {
    return (time_ns + kNsPerCs / 2) / kNsPerCs;
}

ColorMapObject* make_colour_map(const std::array<uint32_t, 16>& rgb) {
    GifColorType colours[kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i) {
        colours[i] = {static_cast<GifByteType>(rgb[i] >> 16), static_cast<GifByteType>(rgb[i] >> 8),
                      static_cast<GifByteType>(rgb[i])};
    }
    return GifMakeMapObject(kPaletteSize, colours);
}

struct ColourMapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// giflib keeps a copy of the last image's own colour table and frees it neither when the next
// image has none nor when the file is closed.
void release_image_colour_map(GifFileType* gif) {
    if (gif->Image.ColorMap == nullptr) return;
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
}

}  // namespace

GifExport::GifExport(std::string path) : path_(std::move(path)) {
    std::optional<FileError> failed;
    file_ = output_.create(path_, "GIF", WhileWritten::hidden, failed);
    if (file_ == nullptr) {
        error_ = failed->text();
        return;
    }
    auto write = [](GifFileType* gif, const GifByteType* bytes, int length) -> int {
        auto* self = static_cast<GifExport*>(gif->UserData);
        const size_t written = std::fwrite(bytes, 1, static_cast<size_t>(length), self->file_);
        if (written != static_cast<size_t>(length) && self->write_errno_ == 0)
            self->write_errno_ = errno != 0 ? errno : EIO;
        return static_cast<int>(written);
    };
    int error = 0;
    gif_ = EGifOpen(this, write, &error);
    if (gif_ == nullptr) {
        fail_encoder(error);
        return;
    }
    EGifSetGifVersion(gif_, true);
    canvas_rgb_.assign(kPixels, kNoColour);
    pending_.pixels.resize(kPixels);
}

GifExport::~GifExport() {
    finish();
}

void GifExport::fail(const std::string& what) {
    if (error_.empty()) error_ = "cannot write GIF " + quoted_path(path_) + ": " + what;
}

void GifExport::fail_encoder(int gif_error) {
    // A failed write shows as the encoder's error; the system's reason says more.
    if (write_errno_ != 0) return fail(std::strerror(write_errno_));
    if (gif_error == E_GIF_ERR_NOT_ENOUGH_MEM || gif_error == 0) return fail(std::strerror(ENOMEM));
    const char* reason = GifErrorString(gif_error);
    fail(reason != nullptr ? reason : "encoder error");
}

void GifExport::wait_started(const WaitStart& wait) {
    if (file_ == nullptr || !error_.empty()) return;
    const int64_t now_cs = centiseconds(wait.time_ns);
    // A frame replaced within the same hundredth is never shown for one: the next frame takes
    // its place (a viewer would stretch an image of no delay to a tenth of a second).
    if (pending_.held && now_cs > pending_.start_cs) write_pending_or_fail(now_cs);
    if (!error_.empty()) return;
    const Frame& frame = wait.frame;
    std::copy(frame.pixels, frame.pixels + kPixels, pending_.pixels.begin());
    pending_.rgb = frame.rgb;
    pending_.start_cs = now_cs;
    pending_.held = true;
}

void GifExport::write_pending_or_fail(int64_t end_cs) {
    // Memory that runs out is this output's failure, not the game's, and ends the GIF for good:
    // the encoder's state is not to be trusted after it.
    try {
        write_pending(end_cs);
    } catch (const std::bad_alloc&) {
        fail(std::strerror(ENOMEM));
    }
}

void GifExport::write_pending(int64_t end_cs) {
    if (images_ == 0) {
        // The first frame's palette is the global one; later palettes come with their image.
        global_rgb_ = pending_.rgb;
        const std::unique_ptr<ColorMapObject, ColourMapDeleter> map(make_colour_map(global_rgb_));
        if (map == nullptr || EGifPutScreenDesc(gif_, kScreenWidthPx, kScreenHeightPx, 8, 0,
                                                map.get()) == GIF_ERROR) {
            return fail_encoder(gif_->Error);
        }
        // Loop for ever: the application extension that every viewer reads for it.
        static constexpr char kLoopId[] = "NETSCAPE2.0";
        static constexpr GifByteType kLoopForever[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof kLoopId - 1, kLoopId) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof kLoopForever, kLoopForever) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
            return fail_encoder(gif_->Error);
        }
    }
    // A frame shown longer than one image's delay can say goes on in unchanged images.
    int64_t left_cs = end_cs - pending_.start_cs;
    bool unchanged = false;
    while (left_cs > 0 && error_.empty()) {
        const int64_t delay_cs = std::min(left_cs, kMaxDelayCs);
        if (!write_image(static_cast<int>(delay_cs), unchanged)) return;
        left_cs -= delay_cs;
        unchanged = true;
    }
}

bool GifExport::write_image(int delay_cs, bool whole_rectangle_unchanged) {
    // The smallest rectangle holding every pixel whose colour differs from the canvas.
    int top = kScreenHeightPx, bottom = -1, left = kScreenWidthPx, right = -1;
    if (!whole_rectangle_unchanged) {
        for (int y = 0; y < kScreenHeightPx; ++y) {
            const ColorIndex* row = pending_.pixels.data() + y * kScreenWidthPx;
            const uint32_t* shown = canvas_rgb_.data() + y * kScreenWidthPx;
            int first = 0;
            while (first < kScreenWidthPx && pending_.rgb[row[first]] == shown[first])
                ++first;
            if (first == kScreenWidthPx) continue;
            int last = kScreenWidthPx - 1;
            while (pending_.rgb[row[last]] == shown[last])
                --last;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, first);
            right = std::max(right, last);
        }
    }
    // Nothing changed: one pixel, as it is, carries the delay.
    if (bottom < 0) top = bottom = left = right = 0;
    const int width = right - left + 1;
    const int height = bottom - top + 1;

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay_cs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extension_length = EGifGCBToExtension(&control, extension);
    const std::unique_ptr<ColorMapObject, ColourMapDeleter> local(
        pending_.rgb == global_rgb_ ? nullptr : make_colour_map(pending_.rgb));
    release_image_colour_map(gif_);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_length),
                         extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, left, top, width, height, false, local.get()) == GIF_ERROR) {
        fail_encoder(gif_->Error);
        return false;
    }
    // The encoder masks the indices in place, so it gets a copy.
    line_.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const ColorIndex* row = pending_.pixels.data() + (top + y) * kScreenWidthPx + left;
        std::copy(row, row + width, line_.begin() + y * width);
        uint32_t* shown = canvas_rgb_.data() + (top + y) * kScreenWidthPx + left;
        for (int x = 0; x < width; ++x)
            shown[x] = pending_.rgb[row[x]];
    }
    if (EGifPutLine(gif_, line_.data(), static_cast<int>(line_.size())) == GIF_ERROR) {
        fail_encoder(gif_->Error);
        return false;
    }
    ++images_;
    return true;
}

void GifExport::finish() {
    if (file_ == nullptr) return;
    if (error_.empty() && pending_.held) {
        write_pending_or_fail(pending_.start_cs + kGifLastFrameHoldCs);
        pending_.held = false;
    }
    if (images_ == 0) fail("the run showed no frame");
    close_file(!error_.empty());
}

void GifExport::discard() {
    close_file(true);
}

void GifExport::close_file(bool remove) {
    if (file_ == nullptr) return;
    if (gif_ != nullptr) {
        // Writes the trailer and frees the encoder; a write that failed shows in the stream.
        int error = 0;
        release_image_colour_map(gif_);
        if (EGifCloseFile(gif_, &error) == GIF_ERROR && !remove) fail_encoder(error);
        gif_ = nullptr;
    }
    if (write_errno_ != 0 && !remove) fail(std::strerror(write_errno_));
    const bool stream_failed = std::ferror(file_) != 0;
    errno = 0;
    if (std::fclose(file_) != 0 && !remove) fail(std::strerror(errno != 0 ? errno : EIO));
    if (stream_failed && !remove) fail(std::strerror(EIO));
    file_ = nullptr;
    if (remove || !error_.empty()) {
        output_.discard();  // a device or a pipe given as the output is left alone
    } else {
        if (std::optional<FileError> failed; !output_.commit(failed)) error_ = failed->text();
    }
}

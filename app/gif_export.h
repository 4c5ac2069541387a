// Animated GIF export of a run: every shown frame for as long as it was shown, written as the
// rectangle that changed since the frame before under the palette in force; the last frame is
// held 3 s and the animation loops. It follows the run as an observer of its waits. The file is
// written under a name of its own beside the target and takes the target's name once complete.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/replaced_file.h"
#include "runtime/frame.h"
#include "runtime/run_observer.h"

struct GifFileType;

// How long the last frame stays before the animation starts again.
inline constexpr int kGifLastFrameHoldCs = 300;

class GifExport final : public RunObserver {
  public:
    // Creates the file that is to take the path's name; error() says whether that worked.
    explicit GifExport(std::string path);
    ~GifExport();
    GifExport(const GifExport&) = delete;
    GifExport& operator=(const GifExport&) = delete;

    void wait_started(const WaitStart& wait) override;

    // Writes the held last frame, closes the file and puts it in place. After an error the
    // partial file is removed, an old file of the name stays as it was, and error() says what
    // went wrong.
    void finish();
    // Closes and removes the file without finishing it (a run that did not happen).
    void discard();
    // Empty while everything was written, else what went wrong.
    const std::string& error() const { return error_; }
    // GIF images written so far.
    int images_written() const { return images_; }

  private:
    struct Pending {
        std::vector<ColorIndex> pixels;
        std::array<uint32_t, 16> rgb{};
        int64_t start_cs = 0;
        bool held = false;
    };

    void write_pending_or_fail(int64_t end_cs);
    void write_pending(int64_t end_cs);
    bool write_image(int delay_cs, bool whole_rectangle_unchanged);
    void fail(const std::string& what);
    void fail_encoder(int gif_error);
    void close_file(bool remove);

    std::string path_;
    ReplacedFile output_;
    std::FILE* file_ = nullptr;
    GifFileType* gif_ = nullptr;
    int write_errno_ = 0;
    std::string error_;
    std::array<uint32_t, 16> global_rgb_{};
    std::vector<uint32_t> canvas_rgb_;  // what a viewer shows after the images written so far
    std::vector<uint8_t> line_;         // the rectangle's indices, handed to the encoder
    Pending pending_;
    int images_ = 0;
};

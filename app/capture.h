// Frame capture of a run: every shown frame as an indexed-colour PNG with the palette in force,
// and one row per frame in frames.csv with the run's act and the descent's state. It follows
// the run as the observer of both the services (the waits) and the main program (the acts).
#pragma once

#include <cstdio>
#include <string>

#include "game/descent.h"
#include "runtime/run_observer.h"

class FrameCapture final : public RunObserver, public PlayObserver {
  public:
    // Opens frames.csv in the folder, which must exist.
    explicit FrameCapture(std::string folder);
    ~FrameCapture() override;
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    void wait_started(const WaitStart& wait) override;
    void act_started(Act act) override;
    void descent_frame_starting(const DescentState& state) override;

    // Closes frames.csv; later frames are not written.
    void finish();
    // Empty while every frame was written, else what went wrong.
    const std::string& error() const { return error_; }
    int frames_written() const { return frames_; }

  private:
    bool write_png(const std::string& path, const Frame& frame);

    std::string folder_;
    std::FILE* csv_ = nullptr;
    std::string error_;
    int frames_ = 0;
    int descent_frames_ = 0;
    Act act_ = Act::title;
    const DescentState* descent_ = nullptr;
};

// The header row of frames.csv.
extern const char* const kFramesCsvHeader;

// Frame capture of a run: every shown frame as an indexed-colour PNG with the palette in force,
// and one row per frame in frames.csv with the run's act and the descent's state. It follows
// the run as the observer of both the services (the waits) and the main program (the acts).
// Nothing is written before the run's first frame (a run that shows none captures nothing); the
// folder (made with its parents if missing) takes only new files, and a capture that fails removes
// every file and folder it made, so that it leaves a whole capture or none.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game/descent.h"
#include "runtime/run_observer.h"

class FrameCapture final : public RunObserver, public PlayObserver {
  public:
    // Writes nothing yet: the folder is made and frames.csv opened at the first frame.
    explicit FrameCapture(std::string folder);
    ~FrameCapture() override;
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    void wait_started(const WaitStart& wait) override;
    void act_started(Act act) override;
    void descent_frame_starting(const DescentState& state) override;

    // Closes frames.csv; later frames are not written. After a failure everything the capture
    // wrote is removed.
    void finish();
    // Removes everything the capture wrote (another output or the run failed); no error.
    void discard();
    // Empty while every frame was written, else what went wrong ("cannot write capture
    // 'DIR/000017.png': No space left on device").
    const std::string& error() const { return error_; }
    int frames_written() const { return frames_; }

  private:
    bool start();
    bool write_png(const std::string& path, const Frame& frame);
    void fail(const std::string& path, int error);
    void remove_written();

    std::string folder_;
    std::vector<std::string> folders_made_;  // the innermost last
    bool started_ = false;
    std::FILE* csv_ = nullptr;
    bool csv_made_ = false;
    std::string error_;
    int frames_ = 0;
    std::vector<int> signal_slots_;  // of files::remove_on_signal
    int frames_slot_ = -1;
    int descent_frames_ = 0;
    Act act_ = Act::title;
    const DescentState* descent_ = nullptr;
};

// The header row of frames.csv.
extern const char* const kFramesCsvHeader;

// Frame capture of a headless run: every shown frame as an indexed-colour PNG with the palette
// in force, and one row per frame in frames.csv with the run's act and the descent's state.
#pragma once

#include <cstdio>
#include <string>

#include "runtime/wait_observer.h"

class HeadlessPlatform;

class FrameCapture {
  public:
    // Starts following the run on the platform; the folder must exist.
    FrameCapture(std::string folder, HeadlessPlatform& platform);
    ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // Stops following the run and closes frames.csv.
    void finish();
    // Empty while every frame was written, else what went wrong.
    const std::string& error() const { return error_; }
    int frames_written() const { return frames_; }

  private:
    static void on_wait(void* self, WaitKind kind, double count);
    void capture(WaitKind kind, double count);
    bool write_png(const std::string& path);

    std::string folder_;
    HeadlessPlatform& platform_;
    std::FILE* csv_ = nullptr;
    std::string error_;
    int frames_ = 0;
    int descent_frames_ = 0;
};

// The header row of frames.csv.
extern const char* const kFramesCsvHeader;

// The --record output: the run's recording in the file the user named, made at the run's
// first frame (the display is open by then: a run with no display touches no file) and handed
// to the recording, which writes its first line at once; a file that cannot take that line ends
// the run there. An old file of the name is replaced whole, once the run is complete.
#pragma once

#include <string>

#include "app/recording.h"
#include "app/replaced_file.h"
#include "app/run_outputs.h"
#include "runtime/run_observer.h"

class RecordOutput final : public RunObserver, public RunOutput {
  public:
    RecordOutput(std::string path, Recording& recording)
        : path_(std::move(path)), recording_(recording) {}

    void attach(Observers& observers) override { observers.add(this); }
    void wait_started(const WaitStart& wait) override;

    // Once the recording is finished: the file put in place, or removed after a failure (an
    // old file of the name stays as it was). "" or the message.
    std::string finish();
    std::string finish(bool discard) override;
    bool failed() const override;
    // Whether the file could not be made or take its first line, so that the run ended.
    bool ended_run() const override { return ended_run_; }
    bool writes_recording() const override { return true; }

  private:
    std::string path_;
    Recording& recording_;
    ReplacedFile file_;
    bool tried_ = false;
    bool ended_run_ = false;
    std::optional<FileError> error_;
};

/*
 * Turns each path in a request into an output that the run owns and drives. The two adapters here
 * register their writer as an observer, then finish or discard it and pass its error text on,
 * empty meaning success.
 */
#include "app/file_outputs.h"

#include "app/capture.h"
#include "app/record_output.h"
#ifdef PLUMMET_GIF_EXPORT  // giflib; the Windows build has none
#include "app/gif_export.h"
#endif

namespace {

class CaptureOutput final : public RunOutput {
  public:
    explicit CaptureOutput(const std::string& folder) : capture_(folder) {}
    void attach(Observers& observers) override {
        // The capture is registered once as each kind of observer, and the cast says which.
        observers.add(static_cast<RunObserver*>(&capture_));
        observers.add(static_cast<PlayObserver*>(&capture_));
    }
    // A capture that never saw a frame wrote nothing.
    std::string finish(bool discard) override {
        // Discarding reports no error, even one the capture had already met.
        if (discard) {
            capture_.discard();
            return {};
        }
        capture_.finish();
        return capture_.error();
    }
    bool failed() const override { return !capture_.error().empty(); }

  private:
    FrameCapture capture_;
};

#ifdef PLUMMET_GIF_EXPORT
class GifOutput final : public RunOutput {
  public:
    explicit GifOutput(std::string path) : path_(std::move(path)) {}
    void attach(Observers& observers) override {
        // The exporter exists only after open(), so attaching earlier would register nothing and
        // the GIF would get no frames.
        if (gif_) observers.add(gif_.get());
    }
    std::string open() override {
        gif_ = std::make_unique<GifExport>(path_);
        return gif_->error();
    }
    std::string finish(bool discard) override {
        // Never opened means nothing to write, which counts as success.
        if (!gif_) return {};
        if (discard) {
            gif_->discard();
            return {};
        }
        gif_->finish();
        return gif_->error();
    }
    bool failed() const override { return gif_ && !gif_->error().empty(); }

  private:
    std::string path_;
    std::unique_ptr<GifExport> gif_;
};
#endif

}  // namespace

void add_file_outputs(RunOutputs& outputs, const OutputRequest& request) {
    // The recording output is also handed outputs.recording(); the other two get just their path.
    if (!request.record.empty())
        outputs.add_output(std::make_unique<RecordOutput>(request.record, outputs.recording()));
    if (!request.capture.empty())
        outputs.add_output(std::make_unique<CaptureOutput>(request.capture));
#ifdef PLUMMET_GIF_EXPORT
    if (!request.gif.empty()) outputs.add_output(std::make_unique<GifOutput>(request.gif));
#endif
}

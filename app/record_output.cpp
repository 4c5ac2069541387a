// A recording's file: each line written and flushed as it comes, every failure named with its
// reason; and the --record output that makes it. Apart from the recorder, so that the page,
// which has no files, goes without it.
#include "app/record_output.h"

#include <cerrno>

#include "runtime/program_end.h"

namespace {

class FileSink final : public RecordingSink {
  public:
    FileSink(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~FileSink() override { close(); }

    std::optional<FileError> write(const std::string& text) override {
        if (file_ == nullptr) return std::nullopt;
        errno = 0;
        if (std::fputs(text.c_str(), file_) >= 0 && std::fflush(file_) == 0) return std::nullopt;
        return failure();
    }
    std::optional<FileError> close() override {
        if (file_ == nullptr) return std::nullopt;
        errno = 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (closed) return std::nullopt;
        return failure();
    }
    const std::string& path() const override { return path_; }

  private:
    FileError failure() const {
        return {"cannot write recording", path_, errno != 0 ? errno : EIO};
    }

    std::FILE* file_;
    std::string path_;
};

}  // namespace

void Recording::add_file(std::FILE* file, std::string path) {
    add_sink(std::make_unique<FileSink>(file, std::move(path)));
}

void RecordOutput::wait_started(const WaitStart& wait) {
    if (tried_ || wait.kind == WaitKind::end) return;
    tried_ = true;
    std::FILE* file = file_.create(path_, "recording", WhileWritten::growing, error_);
    if (file != nullptr) recording_.add_file(file, path_);
    if (file == nullptr || !recording_.error_of(path_).empty()) {
        ended_run_ = true;  // the caller gives the exit status
        quit_program();
    }
}

std::string RecordOutput::finish() {
    if (error_) return error_->text();
    if (const std::string error = recording_.error_of(path_); !error.empty()) {
        file_.discard();
        return error;
    }
    std::optional<FileError> error;
    file_.commit(error);
    return error ? error->text() : std::string();
}

std::string RecordOutput::finish(bool discard) {
    if (!discard || failed()) return finish();
    file_.discard();  // another output failed, or the run did: nothing is replaced
    return {};
}

bool RecordOutput::failed() const {
    return error_.has_value() || !recording_.error_of(path_).empty();
}

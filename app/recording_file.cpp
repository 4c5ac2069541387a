// A recording's file: each line written and flushed as it comes, every failure named with its
// reason. Apart from the recorder, so that the page, which has no files, goes without it.
#include <cerrno>
#include <cstring>

#include "app/outputs.h"
#include "app/recording.h"

namespace {

class FileOutput final : public RecordingOutput {
  public:
    FileOutput(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~FileOutput() override { close(); }

    std::string write(const std::string& text) override {
        if (file_ == nullptr) return {};
        errno = 0;
        if (std::fputs(text.c_str(), file_) >= 0 && std::fflush(file_) == 0) return {};
        return failure();
    }
    std::string close() override {
        if (file_ == nullptr) return {};
        errno = 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return closed ? std::string() : failure();
    }
    const std::string& path() const override { return path_; }

  private:
    std::string failure() const {
        return "cannot write recording " + quoted_path(path_) + ": " +
               std::strerror(errno != 0 ? errno : EIO);
    }

    std::FILE* file_;
    std::string path_;
};

}  // namespace

void Recording::add_file(std::FILE* file, std::string path) {
    add_output(std::make_unique<FileOutput>(file, std::move(path)));
}

#include "app/recording.h"

#include <cerrno>
#include <cstring>

#include "script/script.h"

Recording::~Recording() {
    finish();
}

void Recording::add_file(std::FILE* file, std::string path) {
    outputs_.push_back({file, std::move(path), {}});
    if (!lines_.empty()) write_to(outputs_.back(), lines_);
}

void Recording::write_to(Output& out, const std::string& text) {
    if (out.file == nullptr || !out.error.empty()) return;
    errno = 0;
    if (std::fputs(text.c_str(), out.file) >= 0 && std::fflush(out.file) == 0) return;
    out.error = "cannot write recording '" + out.path + "': " + std::strerror(errno != 0 ? errno : EIO);
    if (error_.empty()) error_ = out.error;
}

void Recording::write(const std::string& line) {
    lines_ += line;
    for (Output& out : outputs_)
        write_to(out, line);
}

const std::string& Recording::error_of(const std::string& path) const {
    for (const Output& out : outputs_)
        if (out.path == path && !out.error.empty()) return out.error;
    return unnamed_error_;
}

void Recording::run_started(const TimeOfDay& start_time) {
    script_ = {start_time, {}};
    lines_.clear();
    write(script_start_line(start_time));
}

void Recording::key_taken(const TakenKey& key) {
    script_.keys.push_back({key.time_ns, key.input});
    const std::optional<std::string> name = key_name(key.input);
    if (!name) {
        // Every key-down has a name (the script tests try all of them); should one lack it, the
        // recording says that it is incomplete.
        if (unnamed_error_.empty()) unnamed_error_ = "a key-down with no name in the script is not recorded";
        if (error_.empty()) error_ = unnamed_error_;
        return;
    }
    write(script_key_line(key.time_ns, *name));
}

void Recording::finish() {
    for (Output& out : outputs_) {
        if (out.file == nullptr) continue;
        errno = 0;
        if (std::fclose(out.file) != 0 && out.error.empty()) {
            out.error = "cannot write recording '" + out.path + "': " + std::strerror(errno != 0 ? errno : EIO);
            if (error_.empty()) error_ = out.error;
        }
        out.file = nullptr;
    }
}

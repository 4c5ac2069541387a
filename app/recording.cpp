#include "app/recording.h"

#include <cerrno>
#include <cstring>

#include "script/script.h"

Recording::~Recording() {
    finish();
}

void Recording::add_file(std::FILE* file, std::string path) {
    outputs_.push_back({file, std::move(path)});
    if (!lines_.empty() && !write_to(outputs_.back(), lines_) && error_.empty())
        error_ = "cannot write recording '" + outputs_.back().path + "': " + std::strerror(errno);
}

bool Recording::write_to(Output& out, const std::string& text) {
    if (out.file == nullptr) return true;
    return std::fputs(text.c_str(), out.file) >= 0 && std::fflush(out.file) == 0;
}

void Recording::write(const std::string& line) {
    lines_ += line;
    for (Output& out : outputs_) {
        if (!write_to(out, line) && error_.empty())
            error_ = "cannot write recording '" + out.path + "': " + std::strerror(errno);
    }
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
        if (error_.empty()) error_ = "a key-down with no name in the script is not recorded";
        return;
    }
    write(script_key_line(key.time_ns, *name));
}

void Recording::finish() {
    for (Output& out : outputs_) {
        if (out.file == nullptr) continue;
        if (std::fclose(out.file) != 0 && error_.empty())
            error_ = "cannot write recording '" + out.path + "': " + std::strerror(errno);
        out.file = nullptr;
    }
}

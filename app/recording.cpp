/*
 * Builds a run's recording as text from the observer calls and passes each line on to the outputs.
 * Every line goes through write(), which appends it to the text in memory first and then offers it
 * to each output, so an output added late can be given all that came before. Keys are written as
 * they come, frame codes are gathered into full lines, and end() writes the partial rest and the
 * closing line. An output that fails gets no more lines, while memory and the other outputs go on.
 */
#include "app/recording.h"

#include <new>

#include "script/script.h"

#ifndef PLUMMET_VERSION
#define PLUMMET_VERSION "unknown"
#endif

std::string recording_program() {
    return "plummet " PLUMMET_VERSION;
}

Recording::~Recording() {
    finish();
}

void Recording::add_sink(std::unique_ptr<RecordingSink> sink) {
    outputs_.push_back({std::move(sink), std::nullopt, true});
    if (!lines_.empty()) write_to(outputs_.back(), lines_);
}

void Recording::failed(Output& out, FileError error) {
    // An output keeps its first error: a close that fails after a failed write does not hide the
    // cause.
    if (out.error) return;
    if (error_.empty()) error_ = error.text();
    out.error = std::move(error);
}

void Recording::write_to(Output& out, const std::string& text) {
    if (!out.open || out.error) return;
    if (std::optional<FileError> error = out.sink->write(text)) failed(out, std::move(*error));
}

void Recording::write(const std::string& line) {
    try {
        // A failed append leaves the text as it was, and the return below keeps the line from the
        // outputs too.
        lines_ += line;
    } catch (const std::bad_alloc&) {
        // The recording goes on without the line only to say at the end that it lacks it.
        if (unnamed_error_.empty()) unnamed_error_ = "the recording ran out of memory";
        if (error_.empty()) error_ = unnamed_error_;
        return;
    }
    for (Output& out : outputs_)
        write_to(out, line);
}

std::optional<FileError> Recording::file_error_of(const std::string& path) const {
    for (const Output& out : outputs_)
        if (out.sink->path() == path && out.error) return out.error;
    return std::nullopt;
}

std::string Recording::error_of(const std::string& path) const {
    if (const std::optional<FileError> error = file_error_of(path)) return error->text();
    // The recording's own error counts against every path, since the line is missing from all
    // outputs.
    return unnamed_error_;
}

void Recording::run_started(const TimeOfDay& start_time) {
    script_ = {start_time, {}};
    frames_ = {};
    frames_written_ = 0;
    ended_ = false;
    lines_.clear();
    write(recorded_by_line(recording_program()));
    write(script_start_line(start_time));
}

void Recording::wait_started(const WaitStart& wait) {
    frames_.add(wait.frame, wait.time_ns);
    // The codes go out a line at a time, so that a run cut short leaves them up to there.
    if (frames_.frames() - frames_written_ == kFrameCodesPerLine) {
        // Frames count from 1 but codes from 0: with 5 frames written, the line starts at frame 6
        // and skips 5 codes.
        write(
            frame_codes_line(frames_written_ + 1,
                             std::string_view(frames_.codes())
                                 .substr(static_cast<size_t>(frames_written_) * kFrameCodeChars)));
        frames_written_ = frames_.frames();
    }
}

void Recording::end(std::string_view outcome) {
    if (ended_ || frames_.frames() == 0) return;
    ended_ = true;
    if (frames_.frames() > frames_written_) {
        write(
            frame_codes_line(frames_written_ + 1,
                             std::string_view(frames_.codes())
                                 .substr(static_cast<size_t>(frames_written_) * kFrameCodeChars)));
        frames_written_ = frames_.frames();
    }
    write(recorded_end_line(
        {std::string(outcome), frames_.frames(), frames_.last_time_ns(), frames_.digest()}));
}

void Recording::key_taken(const TakenKey& key) {
    // Kept before the name is looked up, so script() has the key even when the text lacks it.
    script_.keys.push_back({key.time_ns, key.input});
    const std::optional<std::string> name = key_name(key.input);
    if (!name) {
        // Every key-down has a name (the script tests try all of them); should one lack it, the
        // recording says that it is incomplete.
        if (unnamed_error_.empty())
            unnamed_error_ = "a key-down with no name in the script is not recorded";
        if (error_.empty()) error_ = unnamed_error_;
        return;
    }
    write(script_key_line(key.time_ns, *name));
}

void Recording::finish() {
    for (Output& out : outputs_) {
        if (!out.open) continue;
        // Cleared before closing, so that the destructor's call after an explicit finish() closes
        // nothing twice.
        out.open = false;
        if (std::optional<FileError> error = out.sink->close()) failed(out, std::move(*error));
    }
}

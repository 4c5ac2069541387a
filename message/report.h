// The one place where the program's messages are written ("plummet: MESSAGE" on standard
// error), and the error value that the file layer hands up to it: what could not be done, to
// which path, and why, turned into words only when it is shown.
#pragma once

#include <string>
#include <string_view>

// A path as messages show it: quoted, with its control characters escaped.
std::string quoted_path(std::string_view path);

// What could not be done to a file and why: "cannot write recording", the path as the user
// named it, and the errno.
struct FileError {
    std::string doing;
    std::string path;
    int reason = 0;

    // "cannot write recording 'PATH': No space left on device".
    std::string text() const;
    // The reason alone: "No space left on device".
    std::string reason_text() const;
};

// Writes the message "plummet: MESSAGE" on standard error.
void report(const std::string& message);
// The same for a command line the program cannot take, with the hint that follows it.
void report_usage(const std::string& message);
inline void report(const FileError& error) {
    report(error.text());
}

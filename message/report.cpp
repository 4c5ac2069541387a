/*
 * Puts file errors into words, escaping only the path, and prints finished messages to standard
 * error just as they are given.
 */
#include "message/report.h"

#include <cstdio>
#include <cstring>

#include "message/printable.h"

std::string quoted_path(std::string_view path) {
    return quote(path, kPrintablePathChars);
}

std::string FileError::reason_text() const {
    return std::strerror(reason);
}

std::string FileError::text() const {
    return doing + " " + quoted_path(path) + ": " + reason_text();
}

void report(const std::string& message) {
    // The message is an argument, not the format, so a % in a path prints literally.
    std::fprintf(stderr, "plummet: %s\n", message.c_str());
}

void report_usage(const std::string& message) {
    std::fprintf(stderr, "plummet: %s\nTry 'plummet --help'.\n", message.c_str());
}

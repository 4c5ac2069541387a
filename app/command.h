// The program's commands carried out: --help and --version, a scripted headless run, and the
// session in the window, each after every check that can refuse it and before any output is
// written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/command_line.h"
#include "runtime/platform.h"
#include "runtime/timeline.h"

// Makes the window's platform (the build's backend) once the command has passed its checks.
using WindowMaker = std::function<std::unique_ptr<Platform>()>;

// Carries the command out; its messages go to standard error. The exit status.
int run_command(const Command& command, const WindowMaker& make_window, const char* version_text);

// Writes the message "plummet: MESSAGE" on standard error.
void report(const std::string& message);

// Reads and parses a script (what names it: "script", "replay"); empty, or the message that
// says why it cannot be run.
std::string read_script(const std::string& path, const char* what, RunScript& script);

// The program's commands carried out: --help and --version, a scripted headless run, and the
// session in the window, each after every check that can refuse it and before any output is
// written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/command_line.h"
#include "app/file_outputs.h"
#include "runtime/platform.h"
#include "runtime/timeline.h"

// Makes the window's platform (the build's backend) once the command has passed its checks.
using WindowMaker = std::function<std::unique_ptr<Platform>()>;

// Carries the command out; its messages go to standard error. The exit status.
int run_command(const Command& command, const WindowMaker& make_window, const char* version_text);

// A scripted run with its outputs on the platform (the headless one, for --headless): the exit
// status, the messages written.
int run_scripted(Platform& platform, const RunScript& script, const OutputRequest& request);

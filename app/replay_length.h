// How long a script's replay lasts: the virtual time at its program's end, run headless with
// only the drawing that the run itself reads. For --replays' list and the window's replay
// control; apart from the command, which the window's session does not include.
#pragma once

#include <cstdint>

#include "runtime/timeline.h"

int64_t replay_length_ns(const RunScript& script);

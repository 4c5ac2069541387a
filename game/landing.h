// The landing act after a fully slowed arrival: the jumper sinks under the open canopy onto
// the green ground, then "You survived!" and the program's end.
#pragma once

[[noreturn]] void play_landing();

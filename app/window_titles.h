// What the window's title bar says: the game's keys during a jump, that it is paused, or which
// jump a replay shows (by the kept jump's start and outcome, or the file's name) and that Esc
// stops it. In UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "app/replay_control.h"

// "plummet", between jumps.
std::string idle_title();
// "plummet — Space: canopy · ← →: steer · c: cut away".
std::string jump_title();
// "plummet — replay of 2026-12-25 14:03, landed · Esc: stop" for a kept jump's file, else
// "plummet — replay of NAME · Esc: stop" with the file's name (printable); without a file,
// "plummet — replay of the last jump · Esc: stop".
std::string replay_title(std::string_view path);
// The title while the Pause key holds: "plummet — paused", or for a replay "plummet — replay
// of 2026-12-25 14:03, landed · paused".
std::string paused_title(bool replay, std::string_view path);
// A replay where it stands: "plummet — replay of 2026-12-25 14:03, landed · 12.4 s / 27.9 s ·
// ×2 · paused · Esc: stop" ("paused" only while it is).
std::string replay_position_title(std::string_view path, const ReplayPosition& position);

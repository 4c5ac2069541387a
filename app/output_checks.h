// The checks of a command's outputs before anything is written, so that a refused run leaves
// every file as it was: each output can be written (its folder exists and takes files, or the
// capture folder can be made), none is a folder, no two name the same file, none is the script
// or the replay, and the capture folder holds no frames of another run.
#pragma once

#include <string>

#include "app/command_line.h"

// Empty when all pass, else the one message.
std::string check_outputs(const Command& command);

// A script or a replay read from a file in bounded memory, whatever the file is: a regular
// file larger than a script may be is refused before it is read, and anything else (a device,
// a pipe) is read only until it is known to be bad.
#pragma once

#include <string>

#include "script/script.h"

struct ScriptFile {
    ParsedScript parsed;      // the script, or what is wrong with its text
    std::string cannot_read;  // when the file could not be read: why ("No such file or directory")
};

ScriptFile read_script_file(const std::string& path);

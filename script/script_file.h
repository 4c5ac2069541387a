// A script or a replay read from a file in bounded memory, whatever the file is: a regular
// file larger than a script may be is refused before it is read, and anything else (a device,
// a pipe) is read only until it is known to be bad. The page's link goes through the same
// reader of the bytes, with the same messages.
#pragma once

#include <string>
#include <string_view>

#include "script/script.h"

struct ScriptFile {
    ParsedScript parsed;      // the script, or what is wrong with its text
    std::string cannot_read;  // when the file could not be read: why ("No such file or directory")
};

ScriptFile read_script_file(const std::string& path);

// What is wrong with a script, as messages say it: "NAME:LINE: message", or "NAME: message" for
// the script as a whole; NAME is the file's path, quoted where it needs escapes, or the page's
// name for a link's script (kLinkScriptName).
std::string script_error_text(const std::string& name, const ScriptError& error);
inline constexpr const char* kLinkScriptName = "the link";

// Reads and parses a script's file (what names it: "script", "replay"); empty, or the message
// that says why it cannot be run ("cannot read replay 'PATH': REASON", "PATH:3: ...").
std::string read_script(const std::string& path, const char* what, RunScript& script);

// Reads a script given whole as bytes (a link's, in the page), NUL bytes and all, through the
// checks of a file's content; empty, or the message, its name kLinkScriptName.
std::string read_link_script(std::string_view bytes, ParsedScript& parsed);

/*
 * Reads a script file in chunks through ScriptParser and turns failures into messages. Folders,
 * and regular files over the size limit, are refused before any reading; other input is read until
 * it ends or the parser rejects it. A failure to read goes into cannot_read and a fault in the
 * text into parsed.error, and read_script folds both into one string that is empty on success.
 */
#include "script/script_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "message/printable.h"
#include "message/report.h"

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

ScriptFile unreadable(int error) {
    ScriptFile file;
    file.cannot_read = std::strerror(error);
    return file;
}

}  // namespace

ScriptFile read_script_file(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    struct stat info {};
    if (!file) {
        // Windows refuses to open a folder with "Permission denied": say what it is.
        const int error = errno;
        return unreadable(stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EISDIR : error);
    }
    if (fstat(fileno(file.get()), &info) != 0) return unreadable(errno);
    if (S_ISDIR(info.st_mode)) return unreadable(EISDIR);
    ScriptFile result;
    // Only a regular file's size is tested here; for a pipe or a device, the parser's own count of
    // bytes sets the limit.
    if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > kScriptMaxBytes) {
        result.parsed.error = script_too_large();  // not a byte of it read
        return result;
    }
    ScriptParser parser;
    try {
        std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
        for (;;) {
            const size_t read = std::fread(chunk.get(), 1, kChunkBytes, file.get());
            // Stopping here loses nothing: the parser keeps the error, and finish returns it.
            if (read > 0 && !parser.take(std::string_view(chunk.get(), read))) break;
            // A short read means the end or a failure, and ferror tells which.
            if (read < kChunkBytes) {
                if (std::ferror(file.get())) return unreadable(errno);
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        return unreadable(ENOMEM);
    }
    result.parsed = parser.finish();
    return result;
}

std::string script_error_text(const std::string& name, const ScriptError& error) {
    // Appended a part at a time: the concatenation of temporaries draws a false warning from
    // GCC 12.
    std::string text = name;
    if (error.line > 0) {
        text += ':';
        text += std::to_string(error.line);
    }
    text += ": ";
    text += error.message;
    return text;
}

std::string read_script(const std::string& path, const char* what, RunScript& script) {
    ScriptFile file = read_script_file(path);
    const std::string shown = printable(path, kPrintablePathChars);
    if (!file.cannot_read.empty())
        return std::string("cannot read ") + what + " " + quoted_path(path) + ": " +
               file.cannot_read;
    if (file.parsed.error) return script_error_text(shown, *file.parsed.error);
    // Reached only on success, so the caller's script is left untouched when a message is
    // returned.
    script = std::move(file.parsed.script);
    return {};
}

std::string read_link_script(std::string_view bytes, ParsedScript& parsed) {
    parsed = parse_script(bytes);
    if (parsed.error) return script_error_text(kLinkScriptName, *parsed.error);
    return {};
}

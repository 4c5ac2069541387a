// A fresh folder under the system's temporary one for a test's files, removed with all it holds
// at the end of the test; and a whole file read or written at once.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct TempFolder {
    TempFolder() {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        for (int n = 0;; ++n) {
            path = std::filesystem::temp_directory_path() /
                   ("plummet-test-" + std::to_string(tick) + "-" + std::to_string(n));
            if (std::filesystem::create_directory(path)) break;
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The path of a file in the folder.
    std::string operator/(const std::string& name) const { return (path / name).string(); }

    std::filesystem::path path;
};

inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void write_all(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

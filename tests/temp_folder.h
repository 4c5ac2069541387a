// A fresh folder under the system's temporary one for a test's files, removed with all it holds
// at the end of the test.
#pragma once

#include <chrono>
#include <filesystem>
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
    std::filesystem::path path;
};

#include "platform/sdl/pad_watch.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The kernel's button codes (linux/input-event-codes.h) that only gamepads and joysticks have:
// BTN_JOYSTICK (0x120) to BTN_THUMBR (0x13e), and the extra buttons BTN_TRIGGER_HAPPY1 to 40.
// Keyboards, mice and touch pads have none of them.
struct BitRange {
    int first = 0;
    int end = 0;
};
constexpr BitRange kPadButtons[] = {{0x120, 0x140}, {0x2c0, 0x2e8}};
// A capabilities file is a few hundred bytes at most.
constexpr size_t kMostCapabilityBytes = 4096;

std::string read_small_file(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return text;
    char buffer[512];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
           text.size() < kMostCapabilityBytes)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool bitmap_has_any(const std::string& text, int bits_per_word, int first_bit, int end_bit) {
    // The words, highest first; each is read from its last digit up.
    std::vector<std::pair<size_t, size_t>> words;  // [begin, end) of each word in text
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && hex_digit(text[i]) < 0)
            ++i;
        const size_t begin = i;
        while (i < text.size() && hex_digit(text[i]) >= 0)
            ++i;
        if (i > begin) words.emplace_back(begin, i);
    }
    const int digits_per_word = bits_per_word / 4;
    for (size_t w = 0; w < words.size(); ++w) {
        const int word_bit = static_cast<int>(words.size() - 1 - w) * bits_per_word;
        const auto [begin, end] = words[w];
        for (size_t d = end; d > begin; --d) {
            const int digit_index = static_cast<int>(end - d);
            if (digit_index >= digits_per_word) break;
            const int value = hex_digit(text[d - 1]);
            for (int b = 0; b < 4; ++b) {
                const int bit = word_bit + digit_index * 4 + b;
                if ((value >> b & 1) != 0 && bit >= first_bit && bit < end_bit) return true;
            }
        }
    }
    return false;
}

bool PadWatch::is_pad(const std::string& name) const {
    if (name.rfind("js", 0) == 0) return true;      // the joystick driver's own node
    if (name.rfind("input", 0) != 0) return false;  // eventN, mouseN: the same device again
    const std::string keys = read_small_file(folder_ + "/" + name + "/capabilities/key");
    constexpr int kBitsPerWord = static_cast<int>(sizeof(long) * 8);  // the kernel's long
    return std::any_of(std::begin(kPadButtons), std::end(kPadButtons), [&](const BitRange& r) {
        return bitmap_has_any(keys, kBitsPerWord, r.first, r.end);
    });
}

PadWatch::Found PadWatch::look() {
    DIR* folder = opendir(folder_.c_str());
    if (folder == nullptr) return Found::no_list;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    Found found = Found::none;
    for (const std::string& name : names)
        if (!std::binary_search(seen_.begin(), seen_.end(), name) && is_pad(name))
            found = Found::pad;
    seen_ = std::move(names);
    return found;
}

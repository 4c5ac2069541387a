// Replays fuzz inputs without libFuzzer: every file named, or found in a folder named, goes
// once through the target's LLVMFuzzerTestOneInput. A failing input aborts the replay.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// C linkage makes the name match the definition in the fuzz target that is linked in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
// False means only that the file could not be opened; the target's return value is ignored.
bool replay(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        if (std::filesystem::is_directory(arg)) {
            // Subfolders are not entered.
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            // A path that does not exist is kept as well and ends the program with 1 when its turn
            // comes.
            inputs.push_back(arg);
        }
    }
    // Folder iteration has no set order, so sorting makes the replay order repeatable.
    std::sort(inputs.begin(), inputs.end());
    // An empty folder ends with 2, not as a successful replay of zero inputs.
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...  (no inputs found)\n", argv[0]);
        return 2;
    }
    for (const auto& path : inputs)
        if (!replay(path)) return 1;
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}

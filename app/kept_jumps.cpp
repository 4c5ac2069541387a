/*
 * Turns a folder of recordings into a sorted list, a tally and a printable table. The file name is
 * the source of a jump's start and outcome: the listing parses each name, drops files whose names
 * do not fit, and sorts the rest by the time they were written. The tally and the table take that
 * list as it comes and do not sort it again, so both rely on its newest-first order.
 */
#include "app/kept_jumps.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/files/files.h"

namespace {

constexpr JumpOutcome kOutcomes[] = {JumpOutcome::unfinished, JumpOutcome::landed,
                                     JumpOutcome::crashed, JumpOutcome::quit, JumpOutcome::error};
constexpr int64_t kNsPerSecond = 1'000'000'000;

// Reads the digits of text[at, at + count) as a number; false when one is no digit.
bool read_number(std::string_view text, size_t at, size_t count, int& number) {
    // The caller makes sure that at + count lies within the text. After a failure number holds the
    // digits read so far, and the parser drops the whole name.
    number = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
    }
    return true;
}

std::string two_digits(int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

std::string length_text(const std::optional<int64_t>& length_ns) {
    if (!length_ns) return "-";
    // Half a second is added so that the division rounds to the nearest second: 89.5 s becomes 90
    // and shows as 1:30.
    const int64_t seconds = (*length_ns + kNsPerSecond / 2) / kNsPerSecond;
    return std::to_string(seconds / 60) + ":" + two_digits(static_cast<int>(seconds % 60));
}

// The text right-aligned (padded on its left) or left-aligned in width characters.
std::string right(const std::string& text, size_t width) {
    // The sizes are unsigned, so the comparison keeps the difference from wrapping. A text wider
    // than its column is kept whole and pushes the rest of the line along.
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}
std::string left(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

std::optional<KeptJumpName> parse_kept_jump_name(std::string_view file_name) {
    // YYYY-MM-DD_HH-MM-SS, then [-N], then _OUTCOME.txt
    constexpr std::string_view kStampShape = "dddd-dd-dd_dd-dd-dd";
    // This also covers the fixed positions read below, the last of which is 18.
    if (file_name.size() < kStampShape.size()) return std::nullopt;
    for (size_t i = 0; i < kStampShape.size(); ++i)
        if (kStampShape[i] != 'd' && file_name[i] != kStampShape[i]) return std::nullopt;
    KeptJumpName name;
    if (!read_number(file_name, 0, 4, name.year) || !read_number(file_name, 5, 2, name.month) ||
        !read_number(file_name, 8, 2, name.day) || !read_number(file_name, 11, 2, name.hour) ||
        !read_number(file_name, 14, 2, name.minute) || !read_number(file_name, 17, 2, name.second))
        return std::nullopt;
    std::string_view rest = file_name.substr(kStampShape.size());
    if (rest.starts_with('-')) {
        // The position of '_' gives the number's length: in "-12_landed.txt" it is 3, so two
        // digits are read from position 1. The bounds 2 to 4 allow one to three digits. Without
        // this part the sequence keeps its default of 1.
        const size_t end = rest.find('_');
        // At most what create_replay_file makes (100), with room to spare; no leading zero.
        if (end == std::string_view::npos || end < 2 || end > 4 || rest[1] == '0' ||
            !read_number(rest, 1, end - 1, name.sequence))
            return std::nullopt;
        rest.remove_prefix(end);
    }
    if (!rest.starts_with('_') || !rest.ends_with(".txt")) return std::nullopt;
    // The 5 is the leading '_' and the four characters of ".txt": "_landed.txt" has 11 characters
    // and leaves the 6 of "landed".
    const std::string_view word = rest.substr(1, rest.size() - 5);
    const auto found = std::find_if(std::begin(kOutcomes), std::end(kOutcomes),
                                    [word](JumpOutcome o) { return word == outcome_word(o); });
    if (found == std::end(kOutcomes)) return std::nullopt;
    name.outcome = *found;
    return name;
}

bool started_after(const KeptJumpName& a, const KeptJumpName& b) {
    // Arrays compare element by element, so the fields must run from the year down to the sequence
    // number.
    const auto key = [](const KeptJumpName& n) {
        return std::array<int, 7>{n.year, n.month, n.day, n.hour, n.minute, n.second, n.sequence};
    };
    return key(a) > key(b);
}

std::string kept_start_text(const KeptJumpName& name, WithSeconds seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", name.year, name.month, name.day,
                  name.hour, name.minute);
    std::string start = text;
    if (seconds == WithSeconds::yes) {
        std::snprintf(text, sizeof text, ":%02d", name.second);
        start += text;
    }
    return start;
}

std::vector<KeptJump> list_kept_jumps(const std::string& folder, std::string* error) {
    std::vector<KeptJump> jumps;
    if (error != nullptr) error->clear();
    files::OpenFolder open(folder);
    if (!open.is_open()) {
        // A missing folder is an empty list and no error.
        if (error != nullptr && open.error() != ENOENT) *error = std::strerror(open.error());
        return jumps;
    }
    for (files::FolderFile& file : open.regular_files()) {
        const std::optional<KeptJumpName> name = parse_kept_jump_name(file.name);
        // The parsed name holds numbers and no view of the text, so the file's name can be moved
        // away after parsing.
        if (name) jumps.push_back({std::move(file.name), *name, file.written_ns});
    }
    std::sort(jumps.begin(), jumps.end(), [](const KeptJump& a, const KeptJump& b) {
        // Only equal times fall through to the names; two equal entries compare false both ways,
        // as std::sort requires.
        if (a.written_ns != b.written_ns) return a.written_ns > b.written_ns;
        return started_after(a.name, b.name);
    });
    return jumps;
}

Tally kept_jumps_tally(const std::vector<KeptJump>& newest_first) {
    std::vector<JumpOutcome> oldest_first;
    // The tally function takes the outcomes oldest first, so the list is walked backwards.
    for (auto jump = newest_first.rbegin(); jump != newest_first.rend(); ++jump)
        oldest_first.push_back(jump->name.outcome);
    return tally_of_jumps(oldest_first);
}

std::string kept_jumps_listing(const std::string& folder_text,
                               const std::vector<ListedJump>& newest_first) {
    if (newest_first.empty()) return "No jumps are kept yet in " + folder_text + ".\n";
    // At least three wide; from 1000 jumps on the column grows with the count.
    const size_t number_width = std::max<size_t>(std::to_string(newest_first.size()).size(), 3);
    constexpr size_t kStartWidth = 19;    // 2026-12-25 14:03:10
    constexpr size_t kOutcomeWidth = 10;  // unfinished
    constexpr size_t kLengthWidth = 6;
    std::string text = "Kept jumps in " + folder_text + ", newest first:\n\n";
    text += right("N", number_width) + "  " + left("Start", kStartWidth) + "  " +
            left("Outcome", kOutcomeWidth) + "  " + right("Length", kLengthWidth) + "  File\n";
    // Numbers count from 1 at the newest, so a jump's number moves up when a newer one is kept.
    int number = 0;
    for (const ListedJump& listed : newest_first) {
        text += right(std::to_string(++number), number_width) + "  " +
                left(kept_start_text(listed.jump.name, WithSeconds::yes), kStartWidth) + "  " +
                left(outcome_word(listed.jump.name.outcome), kOutcomeWidth) + "  " +
                right(length_text(listed.length_ns), kLengthWidth) + "  " + listed.jump.file_name +
                "\n";
    }
    text += "\nplummet --replay N watches jump N; plummet --replay last, the newest.\n";
    return text;
}

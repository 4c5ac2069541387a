/*
 * Computes digests of shown frames and writes and reads the "#!" lines that carry them in a
 * recording. While a run is shown, its frames go one by one through a running digest that also
 * collects a short code for each; the line writers turn those results into text. On the reading
 * side, lines are handed over in file order and gathered into one check, which also decides what
 * may come next. Writers and reader share the same marks and limits, so a change to the wording or
 * the hashing on one side must be matched on the other.
 */
#include "script/recording_check.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <vector>

#include "message/printable.h"

namespace {

// Frames are read as little-endian 64-bit words, as every machine plummet builds for has them.
static_assert(std::endian::native == std::endian::little);

// These constants, like the shifts and rotations below, determine the digests stored in
// recordings; changing one makes existing recordings disagree with a replay.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kCheckMark = "#!";
constexpr std::string_view kRecordedBy = "recorded by ";
constexpr std::string_view kFormat = ", format ";

// The result depends on the order of the words, since the lane is rotated and multiplied between
// them. Unsigned overflow wraps and is part of the calculation.
uint64_t mix(uint64_t lane, uint64_t word) {
    return std::rotl(lane ^ (word * kPrime2), 31) * kPrime1;
}

// Lets high bits reach the low ones and back. Both multipliers are odd and the shifts can be
// undone, so two different inputs never give the same result.
uint64_t finish_digest(uint64_t h) {
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime1;
    h ^= h >> 32;
    return h;
}

// Filled from the last digit backwards, so small values keep their leading zeros; the reader
// insists on exactly 16 digits.
std::string hex16(uint64_t value) {
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = "0123456789abcdef"[value & 15];
    return text;
}

// Whole decimal numbers of at most nine digits (no sign).
bool read_digits(std::string_view word, int64_t& value) {
    // Nine digits reach at most 999999999, which also fits an int of 32 bits. After a bad
    // character, value holds the digits read so far.
    if (word.empty() || word.size() > 9) return false;
    value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Reads into a local first, so value is untouched when the word is refused.
bool read_int(std::string_view word, int& value) {
    int64_t read = 0;
    if (!read_digits(word, read)) return false;
    value = static_cast<int>(read);
    return true;
}

bool read_hex16(std::string_view word, uint64_t& value) {
    if (word.size() != 16) return false;
    value = 0;
    for (const char c : word) {
        // Capital letters are refused, matching what the writer produces.
        const size_t digit = std::string_view("0123456789abcdef").find(c);
        if (digit == std::string_view::npos) return false;
        value = value << 4 | digit;
    }
    return true;
}

// Milliseconds with three decimals, as the end line writes them.
std::string end_time_text(int64_t time_ns) {
    // Anything below a microsecond is cut off: 12005999 ns gives 12005 us, and padding the 5 to
    // three places makes "12.005".
    const int64_t us = time_ns / 1000;
    std::string decimals = std::to_string(us % 1000);
    decimals.insert(0, 3 - decimals.size(), '0');
    return std::to_string(us / 1000) + "." + decimals;
}

bool read_end_time(std::string_view word, int64_t& time_ns) {
    const size_t dot = word.find('.');
    // The dot and three decimals must be the last four characters, so "12.5" and "12" are both
    // refused.
    if (dot == std::string_view::npos || word.size() - dot != 4) return false;
    int64_t whole = 0, decimals = 0;
    // Milliseconds of a run's length: at most kRecordedEndMaxMs, 13 digits, read in two parts.
    const std::string_view whole_text = word.substr(0, dot);
    if (whole_text.empty() || whole_text.size() > 13) return false;
    for (const char c : whole_text) {
        if (c < '0' || c > '9') return false;
        whole = whole * 10 + (c - '0');
    }
    if (whole > kRecordedEndMaxMs || !read_digits(word.substr(dot + 1), decimals)) return false;
    // "12.005" gives (12 * 1000 + 5) * 1000 = 12005000 ns. At the largest accepted value the
    // product stays near 10^18, within 64 bits.
    time_ns = (whole * 1000 + decimals) * 1000;
    return true;
}

// The carriage return counts as a blank, so lines with Windows line endings read the same.
std::string_view without_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The words are views into text and must not outlive it.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) break;
        // The last word has no blank after it; the search then gives npos, which the minimum turns
        // into the end of the text.
        const size_t end = std::min(text.find_first_of(" \t\r", start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

bool is_outcome(std::string_view word) {
    return word == "landed" || word == "crashed" || word == "quit" || word == "error";
}

}  // namespace

uint64_t frame_digest(const Frame& frame) {
    // Four lanes over the pixels' 8-byte words, so that the work runs side by side.
    uint64_t lanes[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
    constexpr size_t kBytes = static_cast<size_t>(kScreenWidthPx) * kScreenHeightPx;
    // Guarantees that the 32-byte steps cover the whole picture with no remainder to handle.
    static_assert(kBytes % 32 == 0);
    const unsigned char* bytes = frame.pixels;
    for (size_t at = 0; at < kBytes; at += 32) {
        for (size_t lane = 0; lane < 4; ++lane) {
            uint64_t word = 0;
            // Copying avoids any alignment demand on the pixel buffer. Lane 0 takes words 0, 4, 8
            // and so on, lane 1 words 1, 5, 9.
            std::memcpy(&word, bytes + at + lane * 8, 8);
            lanes[lane] = mix(lanes[lane], word);
        }
    }
    // The rotations differ so that the sum also depends on which lane held which value.
    uint64_t h = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) +
                 std::rotl(lanes[3], 18);
    // The palette is mixed in after the pixels, so a change of one colour changes the digest even
    // when the pixels stay the same.
    for (const uint32_t rgb : frame.rgb)
        h = mix(h, rgb);
    return finish_digest(h);
}

void FrameDigests::add(const Frame& frame, int64_t time_ns) {
    // A frame is its picture and the moment it is shown from.
    const uint64_t digest = finish_digest(mix(frame_digest(frame), static_cast<uint64_t>(time_ns)));
    ++frames_;
    // Chained onto the digest so far, so the order of the frames counts as well as their content.
    digest_ = finish_digest(mix(digest_, digest));
    // With top bits 0xABC, the indexes are 42 and 60 and the code is "q8". Different frames can
    // share a code, as it keeps 12 of 64 bits.
    const unsigned top = static_cast<unsigned>(digest >> 52);  // 12 bits
    codes_ += kBase64Url[top >> 6];
    codes_ += kBase64Url[top & 63];
    last_time_ns_ = time_ns;
}

std::string recorded_by_line(std::string_view made_by) {
    return std::string(kCheckMark) + " " + std::string(kRecordedBy) + std::string(made_by) +
           std::string(kFormat) + std::to_string(kRecordingFormat) + "\n";
}

// Nothing is split or checked here: the caller numbers frames from 1 and passes no more codes than
// a line may hold, or the reader refuses the line.
std::string frame_codes_line(int first_frame, std::string_view codes) {
    return std::string(kCheckMark) + " frames " + std::to_string(first_frame) + " " +
           std::string(codes) + "\n";
}

// The colon and comma stay attached to "ms" and "frames", because the reader compares whole words.
std::string recorded_end_line(const RecordedEnd& end) {
    return std::string(kCheckMark) + " " + end.outcome + " after " + end_time_text(end.end_ns) +
           " ms: " + std::to_string(end.frames) + " frames, digest " + hex16(end.digest) + "\n";
}

bool is_check_line(std::string_view line) {
    return line.starts_with(kCheckMark);
}

// The line must already have passed is_check_line, since the mark is cut off without a test. The
// check builds up from call to call, so one object must see the lines in order.
std::string take_check_line(std::string_view line, bool first_line, RecordingCheck& check) {
    if (check.end) return "a line after the recording's last line";
    const std::string_view body = without_blanks(line.substr(kCheckMark.size()));
    if (body.starts_with(kRecordedBy)) {
        if (!first_line) return "the program that made the recording is named on its first line";
        // The search runs from the end, so a program name may itself contain ", format ". A match
        // right after "recorded by " means an empty name and is refused.
        const size_t format_at = body.rfind(kFormat);
        if (format_at == std::string_view::npos || format_at <= kRecordedBy.size())
            return "expected: #! recorded by PROGRAM, format N";
        int format = 0;
        // Format 1 is refused because recordings of that format do not have this line.
        if (!read_int(body.substr(format_at + kFormat.size()), format) || format < 2)
            return "malformed format " + quote(body.substr(format_at + kFormat.size()));
        check.made_by =
            std::string(body.substr(kRecordedBy.size(), format_at - kRecordedBy.size()));
        check.format = format;
        // The name and format are already stored by now, so they remain in the check even though a
        // newer format is refused.
        if (format > kRecordingFormat) {
            return "the recording is of format " + std::to_string(format) + " (made by " +
                   quote(check.made_by) + "); this plummet reads format " +
                   std::to_string(kRecordingFormat) + " and older";
        }
        return {};
    }
    const std::vector<std::string_view> words = words_of(body);
    if (words.size() == 3 && words[0] == "frames") {
        int first = 0;
        // With 256 characters held, the next line must start at 256 / 2 + 1 = 129. This catches
        // missing, repeated and swapped lines.
        const int expected = static_cast<int>(check.frame_codes.size()) / kFrameCodeChars + 1;
        if (!read_int(words[1], first) || first != expected)
            return "the frames line should start at frame " + std::to_string(expected);
        const std::string_view codes = words[2];
        // A line may hold fewer codes than the maximum, but not half a code.
        if (codes.size() % kFrameCodeChars != 0 ||
            codes.size() > static_cast<size_t>(kFrameCodesPerLine * kFrameCodeChars) ||
            codes.find_first_not_of(kBase64Url) != std::string_view::npos)
            return "malformed frame codes " + quote(codes);
        check.frame_codes += codes;
        return {};
    }
    // OUTCOME after T ms: N frames, digest HEX
    if (words.size() == 8 && is_outcome(words[0]) && words[1] == "after" && words[3] == "ms:" &&
        words[5] == "frames," && words[6] == "digest") {
        // Filled separately and stored once everything has read, so a malformed line leaves the
        // check without an end.
        RecordedEnd end;
        end.outcome = std::string(words[0]);
        if (!read_end_time(words[2], end.end_ns)) return "malformed end time " + quote(words[2]);
        if (!read_int(words[4], end.frames) || end.frames < 1)
            return "malformed number of frames " + quote(words[4]);
        if (!read_hex16(words[7], end.digest)) return "malformed digest " + quote(words[7]);
        check.end = end;
        return {};
    }
    return "expected: #! OUTCOME after T ms: N frames, digest HEX (or #! frames N CODES)";
}

// libFuzzer target: the script reader on arbitrary bytes, and the whole program run on every
// script it accepts. A rejected script must name a line and hold no keys; an accepted one must
// stay within the script limits, read back the same when written, and play a whole run that ends
// normally, in a bounded number of waits.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/descent.h"
#include "platform/headless/headless_platform.h"
#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/run_observer.h"
#include "script/script.h"

namespace {

// The title's sleep and 65 steps, at most 1200 descent frames, the crash's sleep or the
// landing's 52 pauses, and the end.
constexpr int kMaxWaits = 1 + 65 + 1200 + 52 + 1;
constexpr int64_t kNsPerMs = 1'000'000;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "script_fuzz: %s\n", what);
    std::abort();
}

struct WaitCount final : RunObserver {
    int waits = 0;
    int ends = 0;
    void wait_started(const WaitStart& wait) override {
        ++waits;
        if (wait.kind == WaitKind::end) ++ends;
        if (key_queue_length() < 0 || key_queue_length() > kKeyQueueCapacity)
            fail("key queue bound");
        if (waits > kMaxWaits) fail("more waits than a whole run can make");
    }
};

void check_rejected(std::string_view text, const ParsedScript& script) {
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    // Line 0 stands for the script as a whole (its encoding, its size).
    if (script.error->line < 0 || script.error->line > lines) fail("error names no line");
    if (script.error->message.empty()) fail("error without a message");
    if (!script.script.keys.empty()) fail("a rejected script keeps keys");
}

void check_accepted(const RunScript& script) {
    if (script.keys.size() > kScriptMaxKeys) fail("more key-downs than a script may hold");
    for (const ScriptedKey& key : script.keys) {
        if (key.time_ns < 0 || key.time_ns > kScriptMaxTimeMs * kNsPerMs)
            fail("key time outside 0..10^12 ms");
    }
    const TimeOfDay& t = script.start_time;
    if (t.hours < 0 || t.hours > 23 || t.minutes < 0 || t.minutes > 59 || t.seconds < 0 ||
        t.seconds > 59 || t.hundredths < 0 || t.hundredths > 99) {
        fail("start time outside the day");
    }
}

// What the script's writer makes of the keys reads back as the same keys at the same times.
void check_written(const RunScript& script) {
    constexpr size_t kKeysChecked = 2000;  // a repeat may give a million of one key
    std::string text = script_start_line(script.start_time);
    const size_t checked = std::min(script.keys.size(), kKeysChecked);
    for (size_t i = 0; i < checked; ++i) {
        const std::optional<std::string> name = key_name(script.keys[i].input);
        if (!name) fail("a key the reader gave has no name");
        text += script_key_line(script.keys[i].time_ns, *name);
    }
    const ParsedScript again = parse_script(text);
    if (again.error) fail("the written script does not read");
    if (hundredths_of_day(again.script.start_time) != hundredths_of_day(script.start_time))
        fail("the written start time reads otherwise");
    if (again.script.keys.size() != checked) fail("the written script has other keys");
    for (size_t i = 0; i < checked; ++i) {
        if (again.script.keys[i].time_ns != script.keys[i].time_ns)
            fail("a written time reads otherwise");
        if (!(again.script.keys[i].input == script.keys[i].input))
            fail("a written key name reads as another key");
    }
}

// The script read in two pieces, split where its first byte says, reads as it does whole: as
// from a file read chunk by chunk.
void check_pieces(std::string_view text, const ParsedScript& whole) {
    if (text.empty()) return;
    const size_t split = static_cast<uint8_t>(text[0]) * text.size() / 256;
    ScriptParser parser;
    if (parser.take(text.substr(0, split))) parser.take(text.substr(split));
    const ParsedScript pieces = parser.finish();
    if (pieces.error.has_value() != whole.error.has_value()) fail("pieces read otherwise");
    if (whole.error &&
        (pieces.error->line != whole.error->line || pieces.error->message != whole.error->message))
        fail("pieces give another error");
    if (pieces.script.keys.size() != whole.script.keys.size()) fail("pieces give other key-downs");
    if (hundredths_of_day(pieces.script.start_time) != hundredths_of_day(whole.script.start_time))
        fail("pieces give another start");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParsedScript script = parse_script(text);
    check_pieces(text, script);
    if (script.error) {
        check_rejected(text, script);
        return 0;
    }
    check_accepted(script.script);
    check_written(script.script);

    HeadlessPlatform platform;
    WaitCount count;
    const int status = run_program(
        platform, [] { play_plummet(); }, RunSetup{&count, &script.script});
    if (status != kExitNormal) fail("a scripted run did not end normally");
    if (count.ends != 1) fail("a run must end exactly once");
    if (platform.display_open()) fail("the display is left open");
    return 0;
}

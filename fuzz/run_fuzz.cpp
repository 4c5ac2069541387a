// libFuzzer target: the fuzzer's bytes become a whole headless run of the game, with its time
// of day and key-downs, and every descent frame is checked against the descent's invariants.
// A run must end in the crash ending or the landing act within the frames the rules allow.
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "game/title.h"
#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/screen.h"
#include "tests/test_support.h"

namespace {

// A run lasts about a minute of virtual time; starts this close to midnight cross it.
constexpr int kBeforeMidnightHundredths = 8000;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "run_fuzz: %s\n", what.c_str());
    std::abort();
}

// The bytes, read front to back; missing bytes read as 0.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
};

// Four bytes choose the time of day at virtual time 0: the low bit picks a start in the last
// 80 seconds before midnight, else any hundredth of the day.
TimeOfDay start_time(ByteReader& bytes) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | bytes.next();
    const int hundredths =
        (value & 1) != 0
            ? kHundredthsPerDay - 1 - static_cast<int>((value >> 1) % kBeforeMidnightHundredths)
            : static_cast<int>((value >> 1) % kHundredthsPerDay);
    return time_of_day_at(hundredths);
}

// Keys that one byte names: the four the game acts on (twice as likely), and keys that test its
// text comparisons (the letters typed with Shift, an arrow with a modifier) or end waits only.
constexpr KeyInput kNamedKeys[] = {
    key_input(ScanCode::space, ' '),
    key_input(ScanCode::c, 'c'),
    key_input(ScanCode::left),
    key_input(ScanCode::right),
    key_input(ScanCode::space, ' '),
    key_input(ScanCode::c, 'c'),
    key_input(ScanCode::left),
    key_input(ScanCode::right),
    key_input(ScanCode::c, 'C', kModShift),
    key_input(ScanCode::m, 'M', kModShift),
    key_input(ScanCode::k, 'K', kModShift),
    key_input(ScanCode::left, 0, kModAlt),
    key_input(ScanCode::right, 0, kModCtrl),
    key_input(ScanCode::left_shift, 0, kModShift),
    key_input(ScanCode::pause, 0, kModCtrl),
    key_input(ScanCode::enter, 0, kModAlt),
};
constexpr uint8_t kAnyKey = 0xF0;

// Every further key-down is a delay after the one before (one byte: 0..127 ms, or whole quarter
// seconds up to 32 s) and a key: one byte naming a key of kNamedKeys, or kAnyKey or more
// followed by three bytes of any key at all (physical key, modifiers, typed character).
HeadlessSetup setup_from(ByteReader bytes) {
    HeadlessSetup setup;
    setup.start_time = start_time(bytes);
    int64_t time_ms = 0;
    while (!bytes.done()) {
        const uint8_t delay = bytes.next();
        time_ms += delay < 128 ? delay : (delay - 127) * 250;
        const uint8_t choice = bytes.next();
        KeyInput key;
        if (choice < kAnyKey) {
            key = kNamedKeys[choice % std::size(kNamedKeys)];
        } else {
            key.scan_code = static_cast<ScanCode>(bytes.next());
            key.modifiers = bytes.next() & (kModShift | kModCtrl | kModAlt);
            key.typed = bytes.next();
        }
        setup.keys.push_back({time_ms * 1'000'000, key});
    }
    return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const WholeRun run = play_whole_run(setup_from({data, size}));
    if (!run.violation.empty()) fail(run.violation);
    if (run.frames > kMaxDescentFrames) fail("the descent does not end");
    if (run.queue_over_bound) fail("the key queue passed its bound");
    if (run.wait_after_crash) fail("a wait after the crash ending's sleep");
    if (run.exit_status != kExitNormal) fail("the run did not end normally");
    if (run.ending == WholeRunEnding::none)
        fail("the run ended in neither the crash nor the landing");
    if (run.ending == WholeRunEnding::landing && run.landing_pauses != kLandingPauses)
        fail("the landing made " + std::to_string(run.landing_pauses) + " pauses");
    if (!run.reached_end) fail("the run did not reach its end");
    if (run.display_left_open) fail("the display is left open");
    return 0;
}

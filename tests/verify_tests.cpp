// A recording's check: the lines a recording carries of what its run showed, read back, and
// --verify's verdict on recordings made by a real run, moved, lied about and cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/jump_outcome.h"
#include "app/observers.h"
#include "app/page_session.h"
#include "app/recording.h"
#include "app/replay_control.h"
#include "app/verify.h"
#include "game/descent.h"
#include "runtime/program.h"
#include "script/script.h"
#include "tests/live_platform.h"
#include "tests/test_support.h"

namespace {

// A recording of a run on the platform, ended with its last line as the front ends end it.
std::string recorded_run(Platform& platform, const RunScript* script, RunEnd* end = nullptr) {
    Recording recording;
    OutcomeWatch outcome;
    Observers observers;
    observers.add(&recording);
    observers.add(static_cast<RunObserver*>(&outcome));
    observers.add(static_cast<PlayObserver*>(&outcome));
    run_program(
        platform, [&observers] { play_plummet(&observers); }, RunSetup{&observers, script});
    recording.end(outcome_word(outcome.outcome()));
    if (end != nullptr) *end = outcome.end();
    return recording.text();
}

// The recording a headless run of the script makes.
std::string recording_of(const RunScript& script) {
    HeadlessPlatform platform;
    return recorded_run(platform, &script);
}

RunScript landing() {
    return RunScript{{9, 10, 0, 0}, {{ms(16000), space_key()}}};
}
RunScript crash() {
    return RunScript{{23, 59, 58, 0}, {{ms(300), left_key()}, {ms(5000), right_key()}}};
}

Verification verify_text(const std::string& text) {
    const ParsedScript parsed = parse_script(text);
    EXPECT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;
    return verify_recording(parsed);
}

// The first frame (from 1) at which the two scripts' runs show different pictures or times.
int first_difference(const RunScript& a, const RunScript& b) {
    struct Frames final : RunObserver {
        void wait_started(const WaitStart& wait) override {
            digests.push_back(frame_digest(wait.frame) ^ static_cast<uint64_t>(wait.time_ns));
        }
        std::vector<uint64_t> digests;
    } fa, fb;
    HeadlessPlatform pa, pb;
    run_program(
        pa, [] { play_plummet(); }, RunSetup{&fa, &a});
    run_program(
        pb, [] { play_plummet(); }, RunSetup{&fb, &b});
    for (size_t i = 0; i < std::min(fa.digests.size(), fb.digests.size()); ++i)
        if (fa.digests[i] != fb.digests[i]) return static_cast<int>(i) + 1;
    return static_cast<int>(std::min(fa.digests.size(), fb.digests.size())) + 1;
}

// The recording with one line replaced: the first that starts with `prefix`.
std::string with_line(const std::string& text, std::string_view prefix, const std::string& line) {
    std::string changed;
    size_t at = 0;
    bool done = false;
    while (at < text.size()) {
        const size_t end = text.find('\n', at) + 1;
        const std::string_view old(text.data() + at, end - at);
        if (!done && old.starts_with(prefix)) {
            changed += line;
            done = true;
        } else {
            changed += old;
        }
        at = end;
    }
    EXPECT_TRUE(done) << prefix;
    return changed;
}

TEST(Verify, AFreshRecordingShowsWhatItSays) {
    for (const RunScript& script : {landing(), crash()}) {
        const std::string text = recording_of(script);
        EXPECT_TRUE(text.starts_with("#! recorded by " + recording_program() + ", format 2\n"));
        const Verification v = verify_text(text);
        EXPECT_EQ(v.verdict, Verdict::as_recorded) << v.text;
        // The check's replay gives the length a replay of the script has.
        EXPECT_EQ(v.replay_length_ns, replay_length_ns(script));
        // It still plays as the same script, to this program and to any that ignores comments.
        EXPECT_EQ(parse_script(script_lines_of(text)).script.keys.size(), script.keys.size());
    }
    EXPECT_EQ(verify_text(recording_of(landing())).text,
              "plays as recorded: landed after 27.9 s, 522 frames (recorded by " +
                  recording_program() + ")");
}

TEST(Verify, AMovedKeyDepartsFromTheFrameWhereThePicturesPart) {
    const std::string text = recording_of(landing());
    for (const char* moved : {"key 16050 space", "key 15000 space", "key 16000 left"}) {
        const std::string changed = with_line(text, "key 16000", std::string(moved) + "\n");
        const Verification v = verify_text(changed);
        ASSERT_EQ(v.verdict, Verdict::departs) << moved;
        EXPECT_EQ(v.departs_at_frame, first_difference(landing(), parse_script(changed).script))
            << moved;
        EXPECT_TRUE(v.text.starts_with(
            "plays differently from frame " + std::to_string(v.departs_at_frame) +
            ": recorded by " + recording_program() + " as landed after 27.9 s, replayed as "))
            << v.text;
    }
}

TEST(Verify, ALastLineThatLiesIsADeparture) {
    const std::string text = recording_of(landing());
    struct Case {
        const char* what;
        std::string last_line;
        int departs_at_frame;
    };
    const Case cases[] = {
        {"the digest", "#! landed after 27918.657 ms: 522 frames, digest 0123456789abcdef\n", 0},
        {"the outcome", "#! crashed after 27918.657 ms: 522 frames, digest ", 0},
        {"the end time", "#! landed after 27918.658 ms: 522 frames, digest ", 0},
        {"more frames", "#! landed after 27918.657 ms: 523 frames, digest ", 523},
        {"fewer frames", "#! landed after 27918.657 ms: 521 frames, digest ", 522},
    };
    const std::string digest = text.substr(text.rfind("digest ") + 7);
    for (const Case& c : cases) {
        const std::string line = c.last_line.ends_with("\n") ? c.last_line : c.last_line + digest;
        const Verification v = verify_text(with_line(text, "#! landed", line));
        EXPECT_EQ(v.verdict, Verdict::departs) << c.what;
        EXPECT_EQ(v.departs_at_frame, c.departs_at_frame) << c.what;
    }
    // A frame's code changed: that frame.
    const size_t codes = text.find("#! frames 129 ") + 14 + 2 * 10;  // frame 139
    std::string changed = text;
    changed[codes] = changed[codes] == 'A' ? 'B' : 'A';
    EXPECT_EQ(verify_text(changed).departs_at_frame, 139);
}

TEST(Verify, AScriptWithoutACheckPlaysButSaysSo) {
    const Verification v = verify_text("start 09:10:00.00\nkey 16000 space\n");
    EXPECT_EQ(v.verdict, Verdict::no_check);
    EXPECT_NE(v.text.find("carries no check"), std::string::npos);
}

// The page checks a shared jump apart from its replay: the same verdict as --verify's, and the
// replay's length, for a recording that shows what it says, one that departs and a script that
// carries no check; a link that does not read is told as the replay would tell it.
TEST(Verify, ThePagesCheckOfALinkSaysWhatVerifySaysWithTheReplaysLength) {
    const std::string fresh = recording_of(landing());
    const std::string digest = fresh.substr(fresh.rfind("digest ") + 7);
    struct Case {
        const char* what;
        std::string text;
        bool departs;
    };
    const Case cases[] = {
        {"a fresh recording", fresh, false},
        {"a lying last line",
         with_line(fresh, "#! landed",
                   "#! crashed after 27918.657 ms: 522 frames, digest " + digest),
         true},
        {"a script with no check", "start 09:10:00.00\nkey 16000 space\n", false},
    };
    for (const Case& c : cases) {
        PageSession page;
        ASSERT_TRUE(page.check_link(c.text)) << c.what;
        EXPECT_EQ(page.replay_error(), "") << c.what;
        const Verification v = verify_text(c.text);
        EXPECT_EQ(page.replay_check(), c.departs ? v.text : "") << c.what;
        EXPECT_EQ(page.link_length_ns(), replay_length_ns(landing())) << c.what;
    }
    PageSession page;
    EXPECT_FALSE(page.check_link("start 09:10:00.00\nkey 16000 spacebar\n"));
    EXPECT_NE(page.replay_error(), "");
    EXPECT_EQ(page.link_length_ns(), 0);
}

TEST(Verify, ARunThatWasQuitShowsWhatItSaysUpToTheQuit) {
    // A live run held by the Pause key at 5 s, and the window closed during the hold.
    LivePlatform platform({{ms(5000), key_input(ScanCode::pause)}});
    RunEnd end = RunEnd::normal;
    const std::string text = recorded_run(platform, nullptr, &end);
    ASSERT_EQ(end, RunEnd::quit);
    EXPECT_NE(text.find("\n#! quit after "), std::string::npos) << text;
    const Verification v = verify_text(text);
    EXPECT_EQ(v.verdict, Verdict::as_recorded) << v.text;
}

TEST(RecordingCheck, ItsLinesReadBackOrSayWhatIsWrong) {
    const std::string head = "#! recorded by plummet 1.0.0, format 2\nstart 09:10:00.00\n";
    const std::string end = "#! landed after 27918.657 ms: 2 frames, digest 0123456789abcdef\n";
    {
        const ParsedScript ok = parse_script(head + "#! frames 1 AAB_\n" + end + "\n# done\n");
        ASSERT_FALSE(ok.error) << ok.error->message;
        EXPECT_EQ(ok.check.made_by, "plummet 1.0.0");
        EXPECT_EQ(ok.check.format, 2);
        EXPECT_EQ(ok.check.frame_codes, "AAB_");
        ASSERT_TRUE(ok.check.end);
        EXPECT_EQ(*ok.check.end, (RecordedEnd{"landed", 2, 27'918'657'000, 0x0123456789abcdef}));
        // What is written reads back as itself.
        EXPECT_EQ(recorded_end_line(*ok.check.end), end);
    }
    struct Case {
        std::string text;
        int line;
        std::string message;
    };
    const Case cases[] = {
        {"#! recorded by plummet 9.0.0, format 3\n", 1,
         "the recording is of format 3 (made by 'plummet 9.0.0'); this plummet reads format 2 "
         "and older"},
        {"start 09:10:00.00\n#! recorded by plummet 1.0.0, format 2\n", 2,
         "the program that made the recording is named on its first line"},
        {head + "#! frames 2 AA\n", 3, "the frames line should start at frame 1"},
        {head + "#! frames 1 A\n", 3, "malformed frame codes 'A'"},
        {head + "#! frames 1 A*\n", 3, "malformed frame codes 'A*'"},
        {head + end + "key 100 space\n", 4, "a line after the recording's last line"},
        {head + end + end, 4, "a line after the recording's last line"},
        {head + "#! landed after 27918.65 ms: 2 frames, digest 0123456789abcdef\n", 3,
         "malformed end time '27918.65'"},
        {head + "#! landed after 1.000 ms: 0 frames, digest 0123456789abcdef\n", 3,
         "malformed number of frames '0'"},
        {head + "#! landed after 1.000 ms: 2 frames, digest 0123456789ABCDEF\n", 3,
         "malformed digest '0123456789ABCDEF'"},
        {head + "#! survived after 1.000 ms: 2 frames, digest 0123456789abcdef\n", 3,
         "expected: #! OUTCOME after T ms: N frames, digest HEX (or #! frames N CODES)"},
    };
    for (const Case& c : cases) {
        const ParsedScript parsed = parse_script(c.text);
        ASSERT_TRUE(parsed.error) << c.text;
        EXPECT_EQ(parsed.error->line, c.line) << c.text;
        EXPECT_EQ(parsed.error->message, c.message) << c.text;
    }
}

}  // namespace

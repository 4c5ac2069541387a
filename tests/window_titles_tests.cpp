// The window's title bar: the keys during a jump, paused, and which jump a replay shows.
#include <gtest/gtest.h>

#include "app/window_titles.h"

namespace {

TEST(WindowTitle, States) {
    EXPECT_EQ(idle_title(), "plummet");
    EXPECT_EQ(jump_title(),
              "plummet \u2014 Space: canopy \u00b7 \u2190 \u2192: steer \u00b7 c: cut away");
    EXPECT_EQ(paused_title(false, ""), "plummet \u2014 paused");
}

TEST(WindowTitle, AReplayByTheKeptJumpsStartAndOutcome) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/home/a/.local/share/plummet/replays/2026-12-25_14-03-10_landed.txt",
         "plummet \u2014 replay of 2026-12-25 14:03, landed \u00b7 Esc: stop"},
        {"2026-01-02_09-08-07-3_crashed.txt",
         "plummet \u2014 replay of 2026-01-02 09:08, crashed \u00b7 Esc: stop"},
        {"C:\\Users\\a\\AppData\\Local\\plummet\\replays\\2026-12-25_14-03-10_quit.txt",
         "plummet \u2014 replay of 2026-12-25 14:03, quit \u00b7 Esc: stop"},
        // Not a kept jump's name: the name as it is.
        {"/tmp/docs/demo.txt", "plummet \u2014 replay of demo.txt \u00b7 Esc: stop"},
        {"2026-12-25_14-03-10_survived.txt",
         "plummet \u2014 replay of 2026-12-25_14-03-10_survived.txt \u00b7 Esc: stop"},
        // No control character of a name reaches the title.
        {"/tmp/a\x1b]0;x\x07.txt", "plummet \u2014 replay of a\\x1b]0;x\\x07.txt \u00b7 Esc: stop"},
        {"", "plummet \u2014 replay of the last jump \u00b7 Esc: stop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replay_title(c.path), c.title) << c.path;
    EXPECT_EQ(paused_title(true, "/x/2026-12-25_14-03-10_landed.txt"),
              "plummet \u2014 replay of 2026-12-25 14:03, landed \u00b7 paused");
}

}  // namespace

// The landing act: its pauses and steps, the figure over the ground with the foot marks the
// erasing leaves, and the closing message.
#include <gtest/gtest.h>

#include "game/figures.h"
#include "game/landing.h"
#include "runtime/screen.h"
#include "tests/checked_run.h"

namespace {

using Pixels = std::array<ColorIndex, kScreenWidthPx * kScreenHeightPx>;

// The canopy and jumper at (320, y) over the sky and the ground, drawn on a fresh screen.
Pixels fresh_landing_picture(int16_t y) {
    HeadlessRun platform;
    Pixels pixels{};
    run_checked(platform, [&] {
        set_screen_mode();
        fill_box(0, 250, 640, 350, 2);
        draw_canopy(320, y);
        draw_jumper(320, y);
        pixels = screen_state().pixels;
    });
    return pixels;
}

struct LandingRun {
    std::vector<WaitRecord> waits;
    std::vector<Pixels> step_pictures;  // the screen during each step's pause
    std::string message;
    ColorIndex message_foreground = 0;
};

LandingRun run_landing() {
    HeadlessRun platform;
    LandingRun run;
    run_checked(
        platform,
        [] {
            set_screen_mode();
            clear_screen();
            set_colors(15, 0);
            play_landing();
        },
        ExpectedEnd::program_ends,
        [&](const WaitRecord& wait) {
            run.waits.push_back(wait);
            if (wait.kind == WaitKind::pause && wait.count == 3000) {
                run.step_pictures.push_back(screen_state().pixels);
            }
            if (wait.kind == WaitKind::end) {
                run.message = text_on_row(screen_state(), 1, 14);
                run.message_foreground = screen_state().foreground;
            }
        });
    return run;
}

TEST(Landing, PausesStepsAndTheClosingMessage) {
    const LandingRun run = run_landing();
    ASSERT_EQ(run.waits.size(), 53u);  // the start pause, 51 steps, the end
    EXPECT_EQ(run.waits[0].kind, WaitKind::pause);
    EXPECT_EQ(run.waits[0].count, 200000);
    EXPECT_EQ(run.waits[0].background_rgb, kBrightBlueRgb);
    EXPECT_EQ(run.step_pictures.size(), 51u);
    EXPECT_EQ(run.waits.back().kind, WaitKind::end);
    EXPECT_EQ(run.waits.back().background_rgb, kBlackRgb);
    // The message stands at row 1, column 1 in white on black, and the program ends at once.
    EXPECT_EQ(run.message, "You survived! ");
    EXPECT_EQ(run.message_foreground, 15);
}

TEST(Landing, ErasingNeverReachesTheGround) {
    const LandingRun run = run_landing();
    for (size_t step = 0; step < run.step_pictures.size(); ++step) {
        const Pixels& p = run.step_pictures[step];
        for (int y = 250; y < kScreenHeightPx; ++y) {
            for (int x = 0; x < kScreenWidthPx; ++x) {
                ASSERT_NE(p[y * kScreenWidthPx + x], 0)
                    << "step " << step << " at " << x << "," << y;
            }
        }
    }
}

TEST(Landing, EachStepShowsTheFigureAndTwoPairsOfFootMarks) {
    const LandingRun run = run_landing();
    ASSERT_EQ(run.step_pictures.size(), 51u);
    for (int step = 10; step < 51; ++step) {  // landing_y = 10 on
        const int16_t y = static_cast<int16_t>(-40 + 5 * step);
        Pixels expected = fresh_landing_picture(y);
        // The outer two columns of each foot of the two previous steps, 5 and 10 rows higher.
        for (int back : {5, 10}) {
            for (int row = y + 39 - back; row <= y + 41 - back; ++row) {
                for (int x : {311, 312, 328, 329}) {
                    ColorIndex& px = expected[row * kScreenWidthPx + x];
                    if (px == 0) px = 6;
                }
            }
        }
        int differences = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            differences += expected[i] != run.step_pictures[step][i];
        EXPECT_EQ(differences, 0) << "landing_y " << y;
    }
}

TEST(Landing, FirstStepsShowOnlyWhatIsOnScreen) {
    const LandingRun run = run_landing();
    // landing_y = -40: only the feet's two lowest rows, 0 and 1, are on the screen.
    const Pixels& first = run.step_pictures[0];
    for (int y = 0; y < 250; ++y) {
        for (int x = 0; x < kScreenWidthPx; ++x) {
            const ColorIndex px = first[y * kScreenWidthPx + x];
            const bool foot = y <= 1 && ((x >= 311 && x <= 318) || (x >= 322 && x <= 329));
            ASSERT_EQ(px, foot ? 6 : 0) << x << "," << y;
        }
    }
}

}  // namespace

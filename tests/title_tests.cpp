// The title act: the picture and its wait, the aircraft's flight with the figure's release,
// and a key that cuts the picture short.
#include <gtest/gtest.h>

#include <set>

#include "game/descent.h"
#include "game/title.h"
#include "runtime/screen.h"
#include "tests/checked_run.h"

namespace {

ColorIndex pixel(int x, int y) {
    return screen_state().pixels[y * kScreenWidthPx + x];
}

// The rows of the figure's column (x 320..325) that show cyan, checked across its width.
std::vector<int> cyan_rows() {
    std::vector<int> rows;
    for (int y = 0; y < kScreenHeightPx; ++y) {
        int cyan = 0;
        for (int x = 320; x <= 325; ++x)
            cyan += pixel(x, y) == 3;
        EXPECT_TRUE(cyan == 0 || cyan == 6) << y;
        if (cyan == 6) rows.push_back(y);
    }
    return rows;
}

std::vector<int> row_range(int first, int last) {
    std::vector<int> rows;
    for (int y = first; y <= last; ++y)
        rows.push_back(y);
    return rows;
}

TEST(Title, PictureShowsItsElements) {
    HeadlessRun platform;
    bool checked = false;
    run_checked(
        platform, [] { play_title(); }, ExpectedEnd::body_returns,
        [&](const WaitRecord& wait) {
            if (wait.kind != WaitKind::sleep) return;
            checked = true;
            EXPECT_EQ(wait.count, 1);
            EXPECT_EQ(wait.background_rgb, kBlackRgb);  // index 0 still shows black
            struct Sample {
                const char* what;
                int x, y;
                ColorIndex color;
            };
            const Sample samples[] = {
                {"white corner", 5, 340, 15},
                {"white top right", 630, 5, 15},
                {"hair crescent top", 320, 5, 6},
                {"hair crescent side", 165, 60, 6},
                {"face", 320, 20, 14},
                {"face", 320, 300, 14},
                {"left lens", 240, 130, 4},
                {"right lens", 400, 130, 4},
                {"left glass rim", 180, 130, 0},
                {"bridge", 320, 110, 0},
                {"bar", 130, 130, 0},
                {"nose corner", 300, 190, 0},
                {"nose top", 320, 170, 0},
                {"cheek by the nose", 310, 190, 14},
                {"mouth", 320, 250, 0},
                {"below the mouth", 320, 251, 14},
                {"face outline bottom", 320, 306, 14},
                {"white below the face", 320, 307, 15},
            };
            for (const Sample& s : samples)
                EXPECT_EQ(pixel(s.x, s.y), s.color) << s.what;
        });
    EXPECT_TRUE(checked);
}

TEST(Title, AnimationReleasesTheFigureAtStepThirty) {
    HeadlessRun platform;
    int step = 0;
    std::vector<std::vector<int>> rows_by_step;
    std::vector<int> aircraft_left;
    run_checked(
        platform, [] { play_title(); }, ExpectedEnd::body_returns,
        [&](const WaitRecord& wait) {
            if (wait.kind != WaitKind::pause) return;
            ++step;
            EXPECT_EQ(wait.count, 5000);
            EXPECT_EQ(wait.background_rgb, kBrightBlueRgb);
            rows_by_step.push_back(cyan_rows());
            // The aircraft's body row 110: the leftmost white column.
            int left = -1;
            for (int x = 0; x < kScreenWidthPx && left < 0; ++x) {
                if (pixel(x, 110) == 15) left = x;
            }
            aircraft_left.push_back(left);
        });
    ASSERT_EQ(step, 65);
    for (int s = 1; s <= 64; ++s)
        EXPECT_EQ(aircraft_left[s - 1], 10 * (s - 1)) << s;
    EXPECT_EQ(aircraft_left[64], -1);  // at 640 nothing of it shows
    for (int s = 1; s <= 30; ++s)
        EXPECT_TRUE(rows_by_step[s - 1].empty()) << s;
    EXPECT_EQ(rows_by_step[30], row_range(130, 140));  // x = 300: the 11-row box alone
    for (int s = 32; s <= 52; ++s) {
        // The new 11-row box under the 5 rows its predecessor left: a 15-row column.
        const int drawn = 10 * (s - 1) - 170;
        EXPECT_EQ(rows_by_step[s - 1], row_range(drawn - 4, std::min(drawn + 10, 349))) << s;
    }
    EXPECT_EQ(rows_by_step[52], row_range(346, 349));  // x = 520: only what 510 left
    for (int s = 54; s <= 65; ++s)
        EXPECT_TRUE(rows_by_step[s - 1].empty()) << s;
    // Nothing is left after the last step: all background, now blue.
    std::set<ColorIndex> left_over(screen_state().pixels.begin(), screen_state().pixels.end());
    EXPECT_EQ(left_over, std::set<ColorIndex>{0});
    EXPECT_EQ(screen_state().palette[0], 9);
}

TEST(Title, KeyCutsThePictureShortAndOpensTheCanopyInFrameOne) {
    HeadlessRun platform({{12, 0, 0, 0}, {{ms(300), space_key()}}});
    std::vector<WaitRecord> waits;
    bool canopy_in_frame_2 = false;
    run_checked(
        platform, [] { play_plummet(); }, ExpectedEnd::program_ends,
        [&](const WaitRecord& wait) {
            waits.push_back(wait);
            // Wait 0 is the picture, 1..65 the animation, 66 descent frame 1, 67 frame 2.
            if (waits.size() == 68)
                canopy_in_frame_2 = pixel(320, 140) == 15 && pixel(320, 136) == 15;
        });
    ASSERT_GT(waits.size(), 68u);
    EXPECT_EQ(waits[0].kind, WaitKind::sleep);
    EXPECT_EQ(waits[1].time_ns, ms(300));  // the wait ended with the key
    EXPECT_EQ(waits[66].time_ns, ms(300) + 65 * ms(50));
    EXPECT_TRUE(canopy_in_frame_2);
}

TEST(Title, WithoutAKeyThePictureStaysEighteenTicks) {
    HeadlessRun platform;
    const CheckedRun run = run_checked(platform, [] { play_title(); });
    // The picture's sleep, the 65 steps of the flight, the end.
    ASSERT_EQ(run.waits.size(), 67u);
    EXPECT_EQ(run.waits[0].kind, WaitKind::sleep);
    EXPECT_EQ(run.waits[1].time_ns, 988'657'897);  // tick 18
}

}  // namespace

#include "game/descent.h"

#include "game/figures.h"
#include "game/landing.h"
#include "game/title.h"
#include "runtime/keyboard.h"
#include "runtime/program.h"
#include "runtime/random.h"
#include "runtime/screen.h"
#include "runtime/timing.h"

namespace {
constexpr int16_t kFeetPerStep = 50;  // also the pixels each cloud rises per scroll step
constexpr int16_t kSteerStepPx = 20;
constexpr int16_t kJumperMinX = 20;
constexpr int16_t kJumperMaxX = 620;
constexpr int16_t kSlowestPeriod = 4;  // the one fall period that allows a safe arrival
constexpr int16_t kSlowDownAt = 10;    // open_timer value that makes a slow-down step
constexpr int16_t kEnterRoll = 2;      // the spawn roll that brings an obstacle in
constexpr int16_t kCloudReentryY = 350;
constexpr int16_t kObstacleBelowCloud = 100;
constexpr float kFramePauseCount = 5000;

void park(Obstacle& obstacle) {
    obstacle = Obstacle{};
}

bool hits(const Obstacle& o, int16_t jumper_x, int16_t jumper_y) {
    // Centre against reference point only, all four bounds included.
    return o.x - 30 <= jumper_x && jumper_x <= o.x + 30 && o.y - 30 <= jumper_y &&
           jumper_y <= o.y + 10;
}

void retire_if_gone(Obstacle& o) {
    if (o.y < 0 || o.y > 350 || o.x < 0 || o.x > 640) park(o);
}

void announce(PlayObserver* observer, Act act) {
    if (observer != nullptr) observer->act_started(act);
}
}  // namespace

int16_t roll(int16_t n) {
    seed_random(static_cast<double>(clock_seconds()));
    // A single times a single is exact in double precision.
    return round_int16(floor_real(static_cast<double>(random_unit()) * n) + 1);
}

void draw_descent_figures(const DescentState& s) {
    set_text_cursor(1, 1);
    print_integer(s.altitude);
    print_line(" feet  ");
    if (!s.canopy_cut && s.canopy_open) draw_canopy(s.jumper_x, s.jumper_y);
    if (s.canopy_cut) draw_canopy(s.jumper_x, s.cloud_1.y);
    draw_jumper(s.jumper_x, s.jumper_y);
    draw_obstacle(s.obstacle_a.x, s.obstacle_a.y);
    draw_obstacle(s.obstacle_b.x, s.obstacle_b.y);
}

void draw_descent_clouds(const DescentState& s) {
    draw_cloud(s.cloud_1.left_x, s.cloud_1.y);
    draw_cloud(s.cloud_2.left_x, s.cloud_2.y);
}

// One frame in 21 numbered steps, in an order that must not change (the comments below name
// them by number):
//   1 the altitude line          2 the open canopy           3 the cut-away canopy
//   4 the jumper                 5 obstacle A, then B        6 count the frame
//   7 spawn roll of A (of 50)    8 spawn roll of B (of 30)   9 the two clouds
//  10 the frame's pause          11 the scroll step          12 cloud re-entry
//  13 read one key               14 space opens              15 "c" cuts away
//  16 collisions, A then B       17 the ground               18 the slow-down
//  19 retire obstacles, A then B 20 steer                    21 clear the screen
void descent_frame(DescentState& s, PlayObserver* observer) {
    // 1-5: the picture.
    draw_descent_figures(s);

    // 6-8: count the frame, then the spawn rolls.
    ++s.frame_count;
    if (!s.obstacle_a.active && roll(50) == kEnterRoll) {
        s.obstacle_a = {0, static_cast<int16_t>(s.cloud_1.y + kObstacleBelowCloud), true};
    }
    if (!s.obstacle_b.active && roll(30) == kEnterRoll) {
        s.obstacle_b = {640, static_cast<int16_t>(s.cloud_2.y + kObstacleBelowCloud), true};
    }

    // 9-10: the clouds, and the frame's pause.
    draw_descent_clouds(s);
    counted_pause(kFramePauseCount);

    // 11: the scroll step.
    if (s.fall_period <= s.frame_count) {
        s.cloud_1.y -= kFeetPerStep;
        s.cloud_2.y -= kFeetPerStep;
        s.frame_count = 0;
        s.altitude -= kFeetPerStep;
        if (s.obstacle_a.active) {
            s.obstacle_a.y -= 10;
            s.obstacle_a.x += 40;
        }
        if (s.obstacle_b.active) {
            s.obstacle_b.y -= 10;
            s.obstacle_b.x -= 40;
        }
    }

    // 12: clouds that reached the top re-enter at the bottom.
    if (s.cloud_1.y <= 0) {
        s.cloud_1.left_x = roll(600);
        s.cloud_1.y = kCloudReentryY;
        s.canopy_cut = false;
    }
    if (s.cloud_2.y <= 0) {
        s.cloud_2.left_x = roll(600);
        s.cloud_2.y = kCloudReentryY;
    }

    // 13-15: one key; space opens, "c" cuts away.
    Text key_text = poll_key();
    if (s.canopies_left > 0 && text_equal(key_text, " ")) {
        s.canopy_open = true;
        s.open_timer = 1;
    }
    if (text_equal(key_text, "c") && s.canopy_open) {
        s.fall_period = 1;
        s.canopy_open = false;
        --s.canopies_left;
        s.canopy_cut = true;
        s.cloud_1.y = s.jumper_y;
    }

    // 16-17: collisions after this frame's scroll, before its steering; then the ground.
    if (hits(s.obstacle_a, s.jumper_x, s.jumper_y)) crash_ending(observer);
    if (hits(s.obstacle_b, s.jumper_x, s.jumper_y)) crash_ending(observer);
    if (s.altitude <= 0) {
        if (s.fall_period == kSlowestPeriod) safe_arrival(observer);
        crash_ending(observer);
    }

    // 18: the slow-down of an open canopy.
    if (s.canopy_open) ++s.open_timer;
    if (s.open_timer >= kSlowDownAt) {
        ++s.fall_period;
        s.open_timer = 1;
    }
    if (s.fall_period == kSlowestPeriod) s.open_timer = 0;

    // 19-21: retire obstacles that left the screen, steer, clear.
    retire_if_gone(s.obstacle_a);
    retire_if_gone(s.obstacle_b);
    key_text = second_char(key_text);
    if (text_equal(key_text, "M")) s.jumper_x += kSteerStepPx;
    if (text_equal(key_text, "K")) s.jumper_x -= kSteerStepPx;
    if (s.jumper_x < kJumperMinX) s.jumper_x = kJumperMinX;
    if (s.jumper_x > kJumperMaxX) s.jumper_x = kJumperMaxX;
    clear_screen();
}

void crash_ending(PlayObserver* observer) {
    announce(observer, Act::crash);
    clear_screen();
    set_colors(4, 4);
    sleep_seconds(2);
    end_program();
}

void safe_arrival(PlayObserver* observer) {
    announce(observer, Act::landing);
    clear_screen();
    set_colors(15, 0);
    play_landing();
    end_program();
}

void play_plummet(PlayObserver* observer) {
    announce(observer, Act::title);
    play_title();
    DescentState state;
    set_screen_mode();
    clear_screen();
    set_colors(7, 9);
    announce(observer, Act::descent);
    for (;;) {
        if (observer != nullptr) observer->descent_frame_starting(state);
        descent_frame(state, observer);
    }
}

// The descent: its one state record, the frame that advances it, and the two endings. The
// jumper hangs at a fixed height while clouds and obstacles rise past it; every frame is
// drawn from an empty screen.
#pragma once

#include <cstdint>

struct Cloud {
    int16_t left_x = 0;  // x of the first of the cloud's 51 circle centres
    int16_t y = 0;       // row of all its circle centres
};

struct Obstacle {
    int16_t x = -100;  // centre of the obstacle's box
    int16_t y = -100;
    bool active = false;
};

struct DescentState {
    int16_t jumper_x = 320;
    int16_t jumper_y = 150;
    int16_t altitude = 15000;
    int16_t fall_period = -1;  // frames per scroll step; 4 is the fully slowed fall
    int16_t frame_count = 0;
    int16_t canopies_left = 2;
    bool canopy_open = false;
    int16_t open_timer = 0;
    bool canopy_cut = false;  // the cut-away canopy rides on cloud 1 until it re-enters
    Cloud cloud_1{0, 100};
    Cloud cloud_2{0, 300};
    Obstacle obstacle_a;  // enters at the left edge, moves right
    Obstacle obstacle_b;  // enters at the right edge, moves left
};

// The acts of a run, in the order they come.
enum class Act : uint8_t { title, descent, crash, landing };

// What tools following a run (capture, tests, benchmarks) see of the main program: each act as
// it begins, and the descent's state before each of its frames is drawn. The state lives until
// the program ends, so an observer may keep a reference to it and read it at later waits.
class PlayObserver {
  public:
    virtual ~PlayObserver() = default;
    virtual void act_started(Act) {}
    virtual void descent_frame_starting(const DescentState&) {}
};

// A whole number from 1 to n, drawn after seeding the generator from the clock.
int16_t roll(int16_t n);

// The frame's picture in two parts, drawn before and after the spawn rolls: the altitude line,
// canopy, jumper and obstacles; then both clouds.
void draw_descent_figures(const DescentState& state);
void draw_descent_clouds(const DescentState& state);

// One frame of the descent. Returns when the next frame is due; an ending does not return.
// The observer, when given, hears of the ending's act.
void descent_frame(DescentState& state, PlayObserver* observer = nullptr);

[[noreturn]] void crash_ending(PlayObserver* observer = nullptr);
[[noreturn]] void safe_arrival(PlayObserver* observer = nullptr);

// The main program: the title act, the descent, and its ending.
void play_plummet(PlayObserver* observer = nullptr);

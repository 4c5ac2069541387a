// The program's entry: the game in its window.
#include "game/descent.h"
#include "platform/sdl_platform.h"
#include "runtime/program.h"

int main() {
    const std::unique_ptr<Platform> window = make_sdl_platform(WindowStart::windowed);
    return run_program(*window, play_plummet);
}

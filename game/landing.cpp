#include "game/landing.h"

#include "runtime/program.h"

void play_landing() {
    end_program();
}

// The random-number generator (a 24-bit linear congruential generator) and the two conversions
// that turn a draw into a whole number.
#pragma once

#include <cstdint>

inline constexpr uint32_t kRandomStartState = 327680;

void reset_random_state();
uint32_t random_state();
void seed_random(double x);
float random_unit();
double floor_real(double x);
int16_t round_int16(double x);

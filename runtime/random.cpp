#include "runtime/random.h"

#include <bit>
#include <cmath>

#include "runtime/program_end.h"

namespace {
constexpr uint32_t kMultiplier = 16598013;
constexpr uint32_t kIncrement = 12820163;
constexpr uint32_t kStateMask = 0xFFFFFF;  // the state is 24 bits
uint32_t g_random_state = kRandomStartState;
}  // namespace

void reset_random_state() {
    g_random_state = kRandomStartState;
}

uint32_t random_state() {
    return g_random_state;
}

void seed_random(double x) {
    // Bits 32..47 and 48..63 of the double's pattern, folded, replace bits 8..23 of the state.
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const uint32_t w2 = (bits >> 32) & 0xFFFF;
    const uint32_t w3 = (bits >> 48) & 0xFFFF;
    g_random_state = ((w2 ^ w3) << 8) | (g_random_state & 0xFF);
}

float random_unit() {
    g_random_state =
        static_cast<uint32_t>((uint64_t{g_random_state} * kMultiplier + kIncrement) & kStateMask);
    // A 24-bit integer over 2^24 is exact in single precision.
    return static_cast<float>(g_random_state) / 16777216.0f;
}

double floor_real(double x) {
    return std::floor(x);
}

int16_t round_int16(double x) {
    // nearbyint rounds halves to even under the default rounding mode.
    const double rounded = std::nearbyint(x);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) fatal_error(RunError::overflow);
    return static_cast<int16_t>(rounded);
}

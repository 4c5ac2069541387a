// How a window scales the picture: by area weighting, each output pixel the mean of the screen
// pixels under it, or by nearest neighbour, each output pixel one screen pixel with hard edges.
#pragma once

#include <cstdint>

enum class ScaleMode : uint8_t { sharp, nearest };

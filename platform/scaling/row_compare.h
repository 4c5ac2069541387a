// The comparison of a screen row with the same row of the frame written before, shared by the
// frame writers: the first and last column in which they differ.
#pragma once

#include "runtime/frame.h"

// The first and last differing byte of two rows of kScreenWidthPx; false when they are equal.
bool differing_span(const ColorIndex* a, const ColorIndex* b, int& first, int& last);

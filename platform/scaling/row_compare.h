// The comparison of a screen row with the same row of the frame written before, shared by the
// frame writers: the first and last column in which they differ, within the columns that may.
#pragma once

#include "runtime/frame.h"

// The first and last differing byte of two rows of kScreenWidthPx within the columns; false when
// they are equal there.
bool differing_span(const ColorIndex* a, const ColorIndex* b, ColumnSpan columns, int& first,
                    int& last);

// Stage 1: the dark-pixel test, one row at a time into a bitmap.
#pragma once

#include <AR/ar.h>

#include <cstdint>

namespace ar {

// Sets bit x of maskRow (64 pixels per word) for each pixel of the BGRA row whose
// B + G + R <= 3 * thresh; alpha is ignored. Every word the row spans is written.
// Returns false when no pixel of the row is dark.
bool thresholdRow(const ARUint8* row, int width, int thresh, std::uint64_t* maskRow);

}  // namespace ar

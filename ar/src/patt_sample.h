// Stage 5: the square's inner area sampled to a 16 x 16 pattern.
#pragma once

#include "patt_store.h"

namespace ar {

// Samples the central 50 % of the quadrilateral with corners (cx[k], cy[k]) in
// observed image coordinates, corner 0 becoming the pattern's top-left and the
// others following clockwise. The grid has 16, 32 or 64 samples per side by the
// square's size, each cell the mean of its samples. False when the corners are
// degenerate.
bool samplePattern(const ARUint8 *image, int width, int height, const int cx[4], const int cy[4], PattImage &out);

} // namespace ar

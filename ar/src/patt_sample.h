// Stage 5: the square's inner area sampled to a 16 x 16 pattern.
#pragma once

#include "patt_store.h"

namespace ar {

// Samples the central 50 % of the quadrilateral with corners (cx[k], cy[k]) in
// observed image coordinates, corner 0 becoming the pattern's top-left and the
// others following clockwise. The grid has 16, 32 or 64 samples per side by the
// square's size, each cell the mean of its samples. False when the corners are
// degenerate.
bool samplePattern(const ARUint8* image, int width, int height, const int cx[4], const int cy[4], PattImage& out);

// True when the square is small enough (sides up to about 64 pixels) that the
// grid above keeps at most two samples per cell side.
bool smallSquare(const int cx[4], const int cy[4]);

// The same inner 50 %, for small squares: corners at sub-pixel positions in
// observed image coordinates, one bilinear sample per cell for sides up to about
// 32 pixels, 2 x 2 above. False when the
// corners are degenerate.
bool samplePatternFine(const ARUint8* image, int width, int height, const double cu[4], const double cv[4],
                       PattImage& out);

}  // namespace ar

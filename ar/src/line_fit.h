// Stage 4: the four side lines and corners of a square, in ideal (undistorted)
// image coordinates.
#pragma once

#include "workspace.h"

namespace ar {

// Fits line[i] to side i (contour corner i to corner i + 1) through the
// undistorted boundary pixels, total least squares, and sets vertex[i] to the
// meeting point of sides i - 1 and i. False when a side has too few points or two
// sides are parallel.
bool fitSquare(const Candidate& c, const std::int32_t* xs, const std::int32_t* ys, double line[4][3],
               double vertex[4][2]);

// Moves each side onto the grey-level edge found across it in the image and
// updates the corners; a side that cannot be measured keeps its line.
void refineSquare(const ARUint8* image, double line[4][3], double vertex[4][2]);

}  // namespace ar

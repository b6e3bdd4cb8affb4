// Stage 3: the boundary of a dark region and its four corners.
#pragma once

#include "workspace.h"

namespace ar {

// Traces the outer boundary of the region with root label `root` clockwise on
// screen, starting from its leftmost pixel on its top row. The contour is stored
// from the point farthest from that start, with that point repeated at the end.
// Returns the number of points stored in xs/ys (at most AR_CHAIN_MAX), or 0 when
// the region is a single pixel or its boundary is too long: AR_CHAIN_MAX - 1
// points, or 1.5 times what a convex region of its bounding box could need.
int traceContour(Workspace& ws, std::int32_t root, const Region& region, std::int32_t* xs, std::int32_t* ys);

// Finds four corners on a closed contour of num points (last = first) of a region
// of `area` pixels. vertex[0..3] are contour indices in contour order (clockwise),
// vertex[4] = num - 1. False when the contour is not a quadrilateral.
bool findCorners(const std::int32_t* xs, const std::int32_t* ys, int num, int area, int vertex[5]);

}  // namespace ar

// Stage 3 driver: square candidates among the labelled regions.
#pragma once

#include "workspace.h"

namespace ar {

// Regions of AR_AREA_MIN..AR_AREA_MAX dark pixels that do not reach the processed
// frame's edge, whose contour has four corners, in label order, at most
// AR_SQUARE_MAX; of two candidates with nearby centroids only the larger stays.
// Fills ws.candidate and returns their number.
int collectCandidates(Workspace &ws);

} // namespace ar

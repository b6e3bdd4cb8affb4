// Stage 3 driver: square candidates among the labelled regions.
#pragma once

#include "workspace.h"

namespace ar {

// Regions whose dark pixels are the share of the frame that AR_AREA_MIN..AR_AREA_MAX
// are of 640 x 480, that do not reach the processed frame's edge and whose contour
// has four corners. At most AR_SQUARE_MAX, the most marker-like ones (size, even
// sides, bright outside and dark inside), in label order; of two candidates with
// nearby centroids only the larger stays. Fills ws.candidate and returns their
// number.
int collectCandidates(Workspace& ws, const ARUint8* image);

}  // namespace ar

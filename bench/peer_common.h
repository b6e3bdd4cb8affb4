// What the two peer detectors share: the grey conversion of the grabbed frame,
// and the pose from four corners.
#pragma once

#include "types.h"

#include <AR/param.h>
#include <opencv2/core.hpp>

namespace bench {

// Bottom-up BGR24 to a top-down grey image, as an OpenCV user would do it.
void toTopDownGrey(const GrabbedFrame& frame, cv::Mat& scratch, cv::Mat& grey);

// Corners (observed pixels, marker order) undistorted with the camera's own
// lens model, then cv::solvePnP with SOLVEPNP_IPPE_SQUARE on the pinhole matrix.
bool poseFromCorners(const ARParam& param, const Vec2 observed[4], double markerWidth, Pose& pose);

// The detector's own corner numbering mapped onto the marker's: out[k] = in[map[k]].
struct CornerOrder {
    int map[4] = {0, 1, 2, 3};
    void apply(const Vec2 in[4], Vec2 out[4]) const {
        for (int k = 0; k < 4; ++k) out[k] = in[map[k]];
    }
};

}  // namespace bench

namespace bench {

// The numbering (a turn or a mirror of the detector's own) that brings raw
// corners closest to the true ones.
CornerOrder bestCornerOrder(const Vec2 raw[4], const Vec2 truth[4]);

}  // namespace bench

// What the two peer detectors share: the grey conversion of the grabbed frame,
// and the pose from four corners.
#pragma once

#include "detector.h"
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

namespace bench {

// What a peer detector does beside its own detection: it sees the frame as grey,
// numbers its corners as the marker does, and takes its pose from those corners.
class PeerDetector : public Detector {
 public:
  void setCamera(const ARParam& param) override { param_ = param; }
  void convert(const GrabbedFrame& frame) override { toTopDownGrey(frame, scratch_, grey_); }
  bool pose(Result& result, bool) override {
    if (!result.found) return false;
    result.posed = poseFromCorners(param_, result.corners, markerWidthMm, result.pose);
    return result.posed;
  }
  void learnCornerOrder(const Vec2 truth[4]) override { order_ = bestCornerOrder(raw_, truth); }

 protected:
  // The detector's own corners (already in our pixel-centre convention) become
  // the result's, in the marker's order.
  bool found(const Vec2 raw[4], Result& result) {
    for (int k = 0; k < 4; ++k) raw_[k] = raw[k];
    order_.apply(raw_, result.corners);
    result.found = true;
    result.cornersIdeal = false;
    return true;
  }

  ARParam param_{};
  cv::Mat scratch_, grey_;

 private:
  Vec2 raw_[4];
  CornerOrder order_;
};

}  // namespace bench

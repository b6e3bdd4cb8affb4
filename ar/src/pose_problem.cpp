#include "pose.h"

namespace ar {

PoseProblem poseProblem(const ARMarkerInfo& marker, double width) {
  PoseProblem pp;
  const double h = width / 2.0;
  const double mx[4] = {-h, h, h, -h}, my[4] = {h, h, -h, -h};
  const int dir = ((marker.dir % 4) + 4) % 4;
  for (int k = 0; k < 4; ++k) {
    pp.model[k][0] = mx[k];
    pp.model[k][1] = my[k];
    const double* v = marker.vertex[(4 - dir + k) % 4];
    if (arFittingMode == AR_FITTING_TO_INPUT) {
      // Fit a plain pinhole to the corners as they appear in the raw frame, so
      // that undistorted overlays line up with the video.
      arParamIdeal2Observ(arParam.dist_factor, v[0], v[1], &pp.image[k][0], &pp.image[k][1]);
    } else {
      pp.image[k][0] = v[0];
      pp.image[k][1] = v[1];
    }
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) pp.P[r][c] = arParam.mat[r][c];
  return pp;
}

}  // namespace ar

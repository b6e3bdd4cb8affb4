/*
 * Loads a camera calibration at a wanted frame size and maps marker corners and single points
 * between pinhole and lens-distorted pixels. A pose carries the corners into camera space,
 * param.mat projects them, and dist_factor then bends them for the observed version.
 */
#include "camera.h"

#include <stdexcept>

namespace bench {

ARParam loadCamera(const std::string& path, int width, int height) {
  ARParam loaded;
  if (arParamLoad(path.c_str(), 1, &loaded) < 0) throw std::runtime_error(path + ": cannot load the camera");
  // A calibration already at the wanted size is returned as loaded, without passing through the
  // scaling.
  if (loaded.xsize == width && loaded.ysize == height) return loaded;
  ARParam scaled;
  arParamChangeSize(&loaded, width, height, &scaled);
  return scaled;
}

void projectPinhole(const ARParam& param, const Pose& pose, double markerWidth, Vec2 corners[4]) {
  const double h = markerWidth / 2;
  const double model[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
  for (int k = 0; k < 4; ++k) {
    double c[3];
    for (int r = 0; r < 3; ++r) c[r] = pose.R[r][0] * model[k][0] + pose.R[r][1] * model[k][1] + pose.t[r];
    double p[3];
    for (int r = 0; r < 3; ++r)
      p[r] = param.mat[r][0] * c[0] + param.mat[r][1] * c[1] + param.mat[r][2] * c[2] + param.mat[r][3];
    corners[k] = {p[0] / p[2], p[1] / p[2]};
  }
}

void projectCorners(const ARParam& param, const Pose& pose, double markerWidth, Vec2 observed[4]) {
  projectPinhole(param, pose, markerWidth, observed);
  // toObserved takes its point by value, so each corner can be replaced in place.
  for (int k = 0; k < 4; ++k) observed[k] = toObserved(param, observed[k]);
}

Vec2 toObserved(const ARParam& param, Vec2 ideal) {
  Vec2 o;
  arParamIdeal2Observ(param.dist_factor, ideal.x, ideal.y, &o.x, &o.y);
  return o;
}

Vec2 toIdeal(const ARParam& param, Vec2 observed) {
  Vec2 i;
  arParamObserv2Ideal(param.dist_factor, observed.x, observed.y, &i.x, &i.y);
  return i;
}

}  // namespace bench

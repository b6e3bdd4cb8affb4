// Least-squares refinement of the camera and every photo's pose together, by
// Levenberg-Marquardt on the observed corners' reprojection error.
#pragma once

#include "camera_model.h"
#include "observations.h"

#include <array>
#include <vector>

namespace quorvel::calib {

// The camera values the refinement moves, in this order.
enum CameraValue { valueFx, valueFy, valueCx, valueCy, valueX0, valueY0, valueF, cameraValueCount };

// The camera's value number k of that order.
double getCamera(const Camera& c, int k);

struct Refined {
  Camera camera;
  std::vector<Pose> poses;
  double rms = 0;  // over all corners, pixels
  // One standard deviation of each camera value, from the residuals' spread and
  // the problem's curvature; infinite when the photos do not fix it.
  std::array<double, cameraValueCount> deviation{};
  int iterations = 0;
};

// Refines from `start` and `poses` (one per photo). With holdCamera only the poses
// move, which gives the smallest error a given camera allows on these corners.
// The scale s stays as given: the photos cannot tell it from the focal lengths.
Refined refine(const std::vector<PhotoCorners>& photos, const Camera& start, const std::vector<Pose>& poses,
               bool holdCamera = false);

// Reprojection error of each corner of one photo, pixels.
std::vector<double> cornerErrors(const Camera& camera, const Pose& pose, const PhotoCorners& corners);

}  // namespace quorvel::calib

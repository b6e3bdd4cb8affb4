// The closed-form start: one homography per photo, the pinhole from the
// homographies' constraints on the image of the absolute conic (zero skew), each
// photo's pose from its homography, then the lens factor by linear least squares.
#pragma once

#include "camera_model.h"
#include "observations.h"

#include <optional>
#include <vector>

namespace quorvel::calib {

using Homography = std::array<std::array<double, 3>, 3>;

// Board millimetres to observed pixels, by the normalised direct linear transform;
// nothing for fewer than four points or a degenerate spread.
std::optional<Homography> fitHomography(const PhotoCorners& corners);

// Focal lengths and principal point from two or more homographies; nothing when
// the photos do not fix them (for instance, all taken face-on).
std::optional<Camera> pinholeFromHomographies(const std::vector<Homography>& homographies, int width, int height);

// The board's pose for a pinhole camera (the lens ignored).
Pose poseFromHomography(const Camera& camera, const Homography& H);

// The lens factor f that best explains the observed points' offsets from their
// pinhole projections, with the distortion centre at the principal point.
double lensFactorByLeastSquares(const Camera& camera, const std::vector<Pose>& poses,
                                const std::vector<PhotoCorners>& photos);

// Angle between the board's normal and the camera's axis, degrees.
double tiltDegrees(const Pose& pose);

}  // namespace quorvel::calib

// The camera as the marker library models it: a pinhole (focal lengths and
// principal point, no skew) followed by the lens model of the camera parameter
// file, which moves an ideal point radially about the distortion centre (x0, y0):
// with (x, y) = s * (ideal - centre), observed = centre + (x, y) * (1 - f * 1e-8 * (x^2 + y^2)).
#pragma once

#include <AR/param.h>

#include <array>

namespace quorvel::calib {

struct Camera {
  double fx = 0, fy = 0, cx = 0, cy = 0;
  double x0 = 0, y0 = 0, f = 0, s = 1;
};

// Board to camera: camera point = R * board point + t (millimetres; camera x right,
// y down, z forward).
struct Pose {
  double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double t[3] = {0, 0, 0};
};

struct Point2 {
  double x = 0, y = 0;
};

// Where the board point (X, Y, 0) is seen, in observed (distorted) pixels; false
// when it is not in front of the camera.
bool project(const Camera& camera, const Pose& pose, double X, double Y, Point2& observed);

Point2 idealToObserved(const Camera& camera, double ix, double iy);

// Photos fix f * s and the centre's offset times s, never s alone: every s gives
// the same projection. This is the same camera with s folded into the other
// values (s = 1), the form in which a pinhole with the file's matrix matches the
// video best at the centre.
Camera withUnitScale(const Camera& camera);

// The scale s that serves a tracker fitting a plain pinhole (the file's matrix) to
// the observed image, as the marker library does in AR_FITTING_TO_INPUT mode: the
// one whose pinhole misses the lens model least over the whole frame, in the
// least-squares sense. The camera itself, and the projection, stay the same.
Camera withTrackerScale(const Camera& camera, int width, int height);

ARParam toParam(const Camera& camera, int width, int height);
Camera fromParam(const ARParam& param);

// True when the lens model stops being one-to-one inside the frame (the observed
// radius no longer grows with the ideal one), so the library could not undo it.
bool foldsInside(const Camera& camera, int width, int height);

// Turns about the camera's own axes: exp of the cross-product matrix of w (radians).
void rotationFromVector(const double w[3], double R[3][3]);
void multiply(const double A[3][3], const double B[3][3], double out[3][3]);

}  // namespace quorvel::calib

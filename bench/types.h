// What every detector in the comparison takes and gives back.
#pragma once

#include <cmath>
#include <cstdint>

namespace bench {

struct Vec2 {
  double x = 0, y = 0;
};

// Marker-to-camera: camera point = R * marker point + t, millimetres.
struct Pose {
  double R[3][3] = {};
  double t[3] = {};
};

// The frame as the camera grabber hands it over: bottom-up B, G, R rows.
struct GrabbedFrame {
  const std::uint8_t* bgr = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// One detector's answer for one frame. corners follow the marker's own corner
// order: top-left, top-right, bottom-right, bottom-left of the printed square.
struct Result {
  bool found = false;
  int otherMarkers = 0;       // detections of any other marker id
  bool cornersIdeal = false;  // ideal (undistorted) rather than observed pixels
  Vec2 corners[4];
  bool posed = false;
  Pose pose;
  // Ours only, untimed: the same corners fitted to ideal (undistorted)
  // coordinates instead of the default fitting to the input image.
  bool posedIdeal = false;
  Pose poseIdeal;
  // Ours only, untimed: what the tool's pose guard makes of `pose` (sent as it
  // is, replaced by the other branch in guardedPose, or not sent at all).
  enum class Verdict { sent, replaced, refused } verdict = Verdict::sent;
  Pose guardedPose;
};

// Angle between two rotations, degrees.
inline double rotationDistanceDeg(const double a[3][3], const double b[3][3]) {
  double trace = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) trace += a[i][k] * b[i][k];  // trace(a * b^T)
  const double c = std::fmax(-1.0, std::fmin(1.0, (trace - 1.0) / 2.0));
  return std::acos(c) * 180.0 / M_PI;
}

inline double norm3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace bench

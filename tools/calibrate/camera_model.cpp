#include "camera_model.h"

#include <cmath>

namespace quorvel::calib {

Point2 idealToObserved(const Camera& c, double ix, double iy) {
  const double x = (ix - c.x0) * c.s, y = (iy - c.y0) * c.s;
  const double d = 1.0 - c.f * 1e-8 * (x * x + y * y);
  return {x * d + c.x0, y * d + c.y0};
}

bool project(const Camera& c, const Pose& pose, double X, double Y, Point2& observed) {
  const double xc = pose.R[0][0] * X + pose.R[0][1] * Y + pose.t[0];
  const double yc = pose.R[1][0] * X + pose.R[1][1] * Y + pose.t[1];
  const double zc = pose.R[2][0] * X + pose.R[2][1] * Y + pose.t[2];
  if (!(zc > 0)) return false;
  observed = idealToObserved(c, c.fx * xc / zc + c.cx, c.fy * yc / zc + c.cy);
  return true;
}

Camera withUnitScale(const Camera& c) {
  Camera u = c;
  u.fx = c.fx * c.s;
  u.fy = c.fy * c.s;
  u.cx = c.x0 + (c.cx - c.x0) * c.s;
  u.cy = c.y0 + (c.cy - c.y0) * c.s;
  u.s = 1.0;
  return u;
}

Camera withTrackerScale(const Camera& camera, int width, int height) {
  // In scaled ideal coordinates q about the centre (|q| = r), the pinhole of scale s
  // sees q / s where the lens shows q (1 - p r^2); the miss q (1/s - 1 + p r^2) is
  // smallest over the frame for 1/s = 1 - p * sum(r^4) / sum(r^2).
  const Camera unit = withUnitScale(camera);
  const double p = unit.f * 1e-8;
  double r2sum = 0, r4sum = 0;
  constexpr int steps = 32;
  for (int j = 0; j <= steps; ++j)
    for (int i = 0; i <= steps; ++i) {
      const double ox = (width - 1) * i / double(steps) - unit.x0, oy = (height - 1) * j / double(steps) - unit.y0;
      // Observed radius q = r (1 - p r^2); a few Newton steps give r.
      const double q = std::hypot(ox, oy);
      double r = q;
      for (int k = 0; k < 8; ++k) {
        const double slope = 1 - 3 * p * r * r;
        if (slope <= 0) break;
        r -= (r * (1 - p * r * r) - q) / slope;
      }
      r2sum += r * r;
      r4sum += r * r * r * r;
    }
  const double inverse = r2sum > 0 ? 1 - p * r4sum / r2sum : 1;
  if (!(inverse > 0.5 && inverse < 2)) return unit;
  const double s = 1 / inverse;
  Camera out = unit;
  out.s = s;
  out.fx = unit.fx / s;
  out.fy = unit.fy / s;
  out.cx = unit.x0 + (unit.cx - unit.x0) / s;
  out.cy = unit.y0 + (unit.cy - unit.y0) / s;
  return out;
}

ARParam toParam(const Camera& c, int width, int height) {
  ARParam p{};
  p.xsize = width;
  p.ysize = height;
  const double mat[3][4] = {{c.fx, 0.0, c.cx, 0.0}, {0.0, c.fy, c.cy, 0.0}, {0.0, 0.0, 1.0, 0.0}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) p.mat[r][k] = mat[r][k];
  p.dist_factor[0] = c.x0;
  p.dist_factor[1] = c.y0;
  p.dist_factor[2] = c.f;
  p.dist_factor[3] = c.s;
  return p;
}

Camera fromParam(const ARParam& p) {
  Camera c;
  c.fx = p.mat[0][0];
  c.fy = p.mat[1][1];
  c.cx = p.mat[0][2];
  c.cy = p.mat[1][2];
  c.x0 = p.dist_factor[0];
  c.y0 = p.dist_factor[1];
  c.f = p.dist_factor[2];
  c.s = p.dist_factor[3];
  return c;
}

bool foldsInside(const Camera& c, int width, int height) {
  // The observed radius r (1 - p r^2) of a scaled ideal radius r grows while
  // 1 - 3 p r^2 > 0. The largest observed radius in the frame is at a corner;
  // the fold's observed radius is 2 / (3 sqrt(3 p)).
  const double p = c.f * 1e-8;
  if (p <= 0) return false;
  const double fold = 2.0 / (3.0 * std::sqrt(3.0 * p));
  const double cornersX[2] = {-0.5, width - 0.5}, cornersY[2] = {-0.5, height - 0.5};
  for (double x : cornersX)
    for (double y : cornersY)
      if (std::hypot(x - c.x0, y - c.y0) >= fold) return true;
  return false;
}

void rotationFromVector(const double w[3], double R[3][3]) {
  const double angle = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  const double k[3] = {angle > 0 ? w[0] / angle : 0, angle > 0 ? w[1] / angle : 0, angle > 0 ? w[2] / angle : 0};
  const double c = std::cos(angle), s = std::sin(angle), v = 1 - c;
  R[0][0] = c + k[0] * k[0] * v;
  R[0][1] = k[0] * k[1] * v - k[2] * s;
  R[0][2] = k[0] * k[2] * v + k[1] * s;
  R[1][0] = k[1] * k[0] * v + k[2] * s;
  R[1][1] = c + k[1] * k[1] * v;
  R[1][2] = k[1] * k[2] * v - k[0] * s;
  R[2][0] = k[2] * k[0] * v - k[1] * s;
  R[2][1] = k[2] * k[1] * v + k[0] * s;
  R[2][2] = c + k[2] * k[2] * v;
}

void multiply(const double A[3][3], const double B[3][3], double out[3][3]) {
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}

}  // namespace quorvel::calib

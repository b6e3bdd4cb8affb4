/*
 * Computes starting values for the camera and the board poses directly from corner positions, with
 * no initial guess. Each photo's corners give a homography from the board plane to pixels; all
 * homographies together give the focal lengths and principal point, and that pinhole turns each
 * homography into a pose. What the pinhole then fails to explain gives the lens factor, so the
 * steps must run in this order. Input that does not determine a homography or a pinhole gives an
 * empty result instead of a poor estimate.
 */
#include "closed_form.h"

#include "linalg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::calib {

namespace {

// Moves points to zero mean and unit mean distance, for a well-conditioned DLT.
struct Normaliser {
  // A coordinate x becomes (x - mx) * scale: points at 0 and 10 on a line have mean 5 and mean
  // distance 5, so they land on -1 and 1. A scale of 0 marks points that all coincide. The corner
  // list must not be empty, as its size is a divisor.
  double mx = 0, my = 0, scale = 1;
  template <class GetX, class GetY>
  Normaliser(const PhotoCorners& c, GetX gx, GetY gy) {
    for (const Corner& k : c) mx += gx(k), my += gy(k);
    mx /= c.size();
    my /= c.size();
    double d = 0;
    for (const Corner& k : c) d += std::hypot(gx(k) - mx, gy(k) - my);
    d /= c.size();
    scale = d > 0 ? 1.0 / d : 0.0;
  }
};

// A rotation equals its own inverse transpose, so it is where the averaging comes to rest: twice
// the identity goes to 1.25, then 1.025 times it. The sign of the determinant is kept, so the
// input needs a positive one to end as a rotation. A singular matrix stays as it is.
void polarOrthonormalise(double R[3][3]) {
  // Newton iteration for the nearest rotation: R <- (R + R^-T) / 2.
  for (int it = 0; it < 30; ++it) {
    const double det = R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1]) -
                       R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0]) +
                       R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]);
    if (det == 0) return;
    // Inverse transpose = cofactor matrix / det.
    double cof[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Taking the indices cyclically builds the cofactor's sign in: for i = 0, j = 1 the result
        // is R12 * R20 - R10 * R22, already negated.
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        cof[i][j] = R[i1][j1] * R[i2][j2] - R[i1][j2] * R[i2][j1];
      }
    double change = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The cofactors are complete before this loop starts, because it overwrites R in place.
        const double next = 0.5 * (R[i][j] + cof[i][j] / det);
        change += std::fabs(next - R[i][j]);
        R[i][j] = next;
      }
    if (change < 1e-15) return;
  }
}

}  // namespace

std::optional<Homography> fitHomography(const PhotoCorners& corners) {
  // Each corner gives two equations, and a homography has eight unknowns once its scale is set
  // aside.
  if (corners.size() < 4) return std::nullopt;
  const Normaliser board(
      corners, [](const Corner& k) { return k.bx; }, [](const Corner& k) { return k.by; });
  const Normaliser image(
      corners, [](const Corner& k) { return k.ox; }, [](const Corner& k) { return k.oy; });
  if (board.scale == 0 || image.scale == 0) return std::nullopt;

  // Summing the 9 x 9 products avoids storing all rows. The unit vector h with the least squared
  // error is the eigenvector of the smallest eigenvalue.
  SymMatrix AtA(9);
  for (const Corner& k : corners) {
    const double X = (k.bx - board.mx) * board.scale, Y = (k.by - board.my) * board.scale;
    const double u = (k.ox - image.mx) * image.scale, v = (k.oy - image.my) * image.scale;
    // These rows are u = (h0 X + h1 Y + h2) / (h6 X + h7 Y + h8), and the same for v, multiplied
    // out so that they are linear in h.
    const double rows[2][9] = {{X, Y, 1, 0, 0, 0, -u * X, -u * Y, -u}, {0, 0, 0, X, Y, 1, -v * X, -v * Y, -v}};
    for (const auto& r : rows)
      for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) AtA.at(i, j) += r[i] * r[j];
  }
  std::vector<double> values;
  std::vector<std::vector<double>> vectors;
  // The code below relies on ascending eigenvalues: entry 0 is the solution and the last one the
  // yardstick for rank.
  symmetricEigen(AtA, values, vectors);
  // A second null direction means the points do not pin the homography down.
  if (!(values[1] > 1e-10 * values[8])) return std::nullopt;
  const std::vector<double>& h = vectors[0];

  // H = Timage^-1 * Hn * Tboard.
  const double Tb[3][3] = {
      {board.scale, 0, -board.scale * board.mx}, {0, board.scale, -board.scale * board.my}, {0, 0, 1}};
  const double Ti[3][3] = {{1 / image.scale, 0, image.mx}, {0, 1 / image.scale, image.my}, {0, 0, 1}};
  const double Hn[3][3] = {{h[0], h[1], h[2]}, {h[3], h[4], h[5]}, {h[6], h[7], h[8]}};
  double tmp[3][3], out[3][3];
  multiply(Hn, Tb, tmp);
  multiply(Ti, tmp, out);
  Homography H;
  // The scale of a homography is free; this one sets the last entry to 1 unless it is zero.
  const double norm = out[2][2] != 0 ? out[2][2] : 1.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) H[i][j] = out[i][j] / norm;
  return H;
}

std::optional<Camera> pinholeFromHomographies(const std::vector<Homography>& homographies, int width, int height) {
  // A homography gives two equations, and the five entries of b have four unknowns up to scale, so
  // two photos are the least.
  if (homographies.size() < 2) return std::nullopt;
  // Work in pixels scaled by the frame width about the frame centre, so that the
  // unknowns of B = K^-T K^-1 are of one order.
  const double scale = 1.0 / width, mx = (width - 1) / 2.0, my = (height - 1) / 2.0;
  // For a width of 1280, x = 0 maps to about -0.5 and x = 1279 to about 0.5.
  const double N[3][3] = {{scale, 0, -scale * mx}, {0, scale, -scale * my}, {0, 0, 1}};

  // b = (B11, B22, B13, B23, B33), B12 = 0 for zero skew.
  SymMatrix VtV(5);
  for (const Homography& Hp : homographies) {
    double Hraw[3][3], H[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Hraw[i][j] = Hp[i][j];
    multiply(N, Hraw, H);
    auto v = [&](int i, int j, double out[5]) {
      // h_i^T B h_j with h_i the i-th column.
      const double a[3] = {H[0][i], H[1][i], H[2][i]}, b[3] = {H[0][j], H[1][j], H[2][j]};
      out[0] = a[0] * b[0];
      out[1] = a[1] * b[1];
      out[2] = a[0] * b[2] + a[2] * b[0];
      out[3] = a[1] * b[2] + a[2] * b[1];
      out[4] = a[2] * b[2];
    };
    double v12[5], v11[5], v22[5];
    v(0, 1, v12);
    v(0, 0, v11);
    v(1, 1, v22);
    double rows[2][5];
    double n12 = 0, nd = 0;
    for (int k = 0; k < 5; ++k) {
      // The first row says that the board's x and y axes are perpendicular, the second that they
      // are equally long; both hold for any rigid pose.
      rows[0][k] = v12[k];
      rows[1][k] = v11[k] - v22[k];
      n12 += rows[0][k] * rows[0][k];
      nd += rows[1][k] * rows[1][k];
    }
    // Each photo counts alike, whatever the homography's scale.
    n12 = n12 > 0 ? 1 / std::sqrt(n12) : 0;
    nd = nd > 0 ? 1 / std::sqrt(nd) : 0;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j)
        VtV.at(i, j) += rows[0][i] * rows[0][j] * n12 * n12 + rows[1][i] * rows[1][j] * nd * nd;
  }
  std::vector<double> values;
  std::vector<std::vector<double>> vectors;
  symmetricEigen(VtV, values, vectors);
  // Face-on photos leave several directions free: no unique solution.
  if (!(values[1] > 1e-9 * values[4])) return std::nullopt;
  std::vector<double> b = vectors[0];
  // An eigenvector's sign is arbitrary, but B11 is a positive multiple of 1 / fx^2, so the sign is
  // chosen to suit it.
  if (b[0] < 0)
    for (double& x : b) x = -x;
  const double B11 = b[0], B22 = b[1], B13 = b[2], B23 = b[3], B33 = b[4];
  if (!(B11 > 0) || !(B22 > 0)) return std::nullopt;
  const double v0 = -B23 / B22;
  const double u0 = -B13 / B11;
  // The unknown scale of b: subtracting the principal point's share from B33 leaves it alone.
  // Noise can make it zero or negative, and then no real focal length exists.
  const double lambda = B33 - (B13 * B13 / B11 + B23 * B23 / B22);
  if (!(lambda > 0)) return std::nullopt;
  const double alpha = std::sqrt(lambda / B11), beta = std::sqrt(lambda / B22);

  Camera c;
  // Undoes the scaling: for a width of 1280, alpha = 0.8 becomes 1024 px and u0 = 0.01 becomes
  // 12.8 + 639.5 = 652.3.
  c.fx = alpha / scale;
  c.fy = beta / scale;
  c.cx = u0 / scale + mx;
  c.cy = v0 / scale + my;
  // The lens centre starts at the principal point.
  c.x0 = c.cx;
  c.y0 = c.cy;
  c.f = 0;
  c.s = 1;
  if (!std::isfinite(c.fx) || !std::isfinite(c.fy) || !std::isfinite(c.cx) || !std::isfinite(c.cy)) return std::nullopt;
  return c;
}

Pose poseFromHomography(const Camera& c, const Homography& H) {
  // K^-1 h for each column.
  double cols[3][3];
  for (int j = 0; j < 3; ++j) {
    const double y = H[1][j] - c.cy * H[2][j];
    const double x = H[0][j] - c.cx * H[2][j];
    cols[j][0] = x / c.fx;
    cols[j][1] = y / c.fy;
    cols[j][2] = H[2][j];
  }
  auto norm = [](const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  // The board's axes have unit length in camera space, so the scale comes from the mean length of
  // the first two columns: 0.0019 and 0.0021 give 500.
  double lambda = 2.0 / (norm(cols[0]) + norm(cols[1]));
  if (cols[2][2] * lambda < 0) lambda = -lambda;  // the board lies in front
  Pose pose;
  double r1[3], r2[3], r3[3];
  for (int i = 0; i < 3; ++i) {
    r1[i] = cols[0][i] * lambda;
    r2[i] = cols[1][i] * lambda;
    pose.t[i] = cols[2][i] * lambda;
  }
  // A flat board says nothing direct about its z axis, so it is built as the cross product, which
  // also keeps the determinant from being negative.
  r3[0] = r1[1] * r2[2] - r1[2] * r2[1];
  r3[1] = r1[2] * r2[0] - r1[0] * r2[2];
  r3[2] = r1[0] * r2[1] - r1[1] * r2[0];
  for (int i = 0; i < 3; ++i) {
    pose.R[i][0] = r1[i];
    pose.R[i][1] = r2[i];
    pose.R[i][2] = r3[i];
  }
  // Corner noise leaves the first two columns not quite perpendicular or of unit length; this
  // corrects the rotation and leaves t alone.
  polarOrthonormalise(pose.R);
  return pose;
}

double lensFactorByLeastSquares(const Camera& c, const std::vector<Pose>& poses,
                                const std::vector<PhotoCorners>& photos) {
  // observed - ideal = -p * d * |d|^2 with d = ideal - centre (s = 1).
  Camera pinhole = c;
  pinhole.f = 0;
  pinhole.s = 1;
  // With one unknown p, least squares is a ratio of two sums. An ideal point 100 px from the
  // centre seen 0.1 px closer in gives g = -1e6 and p = 1e5 / 1e12 = 1e-7, hence a factor of 10.
  double num = 0, den = 0;
  for (std::size_t i = 0; i < photos.size(); ++i)
    for (const Corner& k : photos[i]) {
      Point2 ideal;
      // Points not in front of the camera have no projection and are skipped.
      if (!project(pinhole, poses[i], k.bx, k.by, ideal)) continue;
      const double dx = ideal.x - c.x0, dy = ideal.y - c.y0;
      const double r2 = dx * dx + dy * dy;
      const double gx = -dx * r2, gy = -dy * r2;
      num += gx * (k.ox - ideal.x) + gy * (k.oy - ideal.y);
      den += gx * gx + gy * gy;
    }
  return den > 0 ? num / den * 1e8 : 0.0;
}

double tiltDegrees(const Pose& pose) {
  // The board's z axis points toward the camera, so face-on R[2][2] = -1.
  const double c = std::clamp(-pose.R[2][2], -1.0, 1.0);
  return std::acos(c) * 180.0 / std::numbers::pi;
}

}  // namespace quorvel::calib

// Initial rotation of a square from its homography, both branches.
//
// The homography from the model plane to normalised image coordinates is
// differentiated at the square's centre; its 2x2 Jacobian there fixes the first two
// columns of the rotation up to one sign, which is the planar ambiguity (the square
// tilted toward or away from the camera about the same line). This is the
// "infinitesimal plane-based" decomposition: closed form, no iteration, and exact
// for noise-free corners.
#include "pose.h"

#include "small_linalg.h"

#include <cmath>

namespace ar {

namespace {

// K^-1 applied to a pixel: normalised camera coordinates (x / z, y / z).
bool normalise(const double P[3][4], const double u, const double v, double& x, double& y) {
  // P's left 3x3 is upper triangular for every calibration we read: solve by
  // back-substitution, general enough for skew.
  const double a = P[0][0], s = P[0][1], cx = P[0][2], b = P[1][1], cy = P[1][2];
  if (a == 0.0 || b == 0.0 || P[2][2] == 0.0) return false;
  y = (v * P[2][2] - cy) / b;
  x = (u * P[2][2] - s * y - cx) / a;
  return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

int planarRotations(const PoseProblem& pp, double rot[2][3][3]) {
  // Homography H: (X / h, Y / h, 1) -> normalised image, with H[2][2] = 1.
  const double half = std::fabs(pp.model[1][0] - pp.model[0][0]) / 2.0;
  if (!(half > 0.0)) return 0;
  double from[4][2], to[4][2], h[8];
  for (int k = 0; k < 4; ++k) {
    from[k][0] = pp.model[k][0] / half;
    from[k][1] = pp.model[k][1] / half;
    if (!normalise(pp.P, pp.image[k][0], pp.image[k][1], to[k][0], to[k][1])) return 0;
  }
  if (!fourPointHomography(from, to, h)) return 0;
  const double H[3][3] = {{h[0], h[1], h[2]}, {h[3], h[4], h[5]}, {h[6], h[7], 1.0}};

  // Image of the centre and the Jacobian there.
  const double v0 = H[0][2], v1 = H[1][2];
  const double J[2][2] = {{H[0][0] - H[2][0] * v0, H[0][1] - H[2][1] * v0},
                          {H[1][0] - H[2][0] * v1, H[1][1] - H[2][1] * v1}};

  // Rv turns the optical axis onto the ray through the centre.
  const double n = std::sqrt(v0 * v0 + v1 * v1 + 1.0);
  const double t[3] = {v0 / n, v1 / n, 1.0 / n};
  double Rv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const double s = std::sqrt(t[0] * t[0] + t[1] * t[1]);
  if (s > 1e-14) {
    const double k[3] = {-t[1] / s, t[0] / s, 0.0};
    const double c = t[2];
    const double K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
    double K2[3][3];
    matMul3(K, K, K2);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Rv[i][j] += s * K[i][j] + (1.0 - c) * K2[i][j];
  }

  // B = [I | -v] * Rv[:, 0:2];  A = B^-1 J.
  double B[2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) B[i][j] = Rv[i][j] - (i == 0 ? v0 : v1) * Rv[2][j];
  const double detB = B[0][0] * B[1][1] - B[0][1] * B[1][0];
  if (!(std::fabs(detB) > 1e-300)) return 0;
  const double Bi[2][2] = {{B[1][1] / detB, -B[0][1] / detB}, {-B[1][0] / detB, B[0][0] / detB}};
  double A[2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) A[i][j] = Bi[i][0] * J[0][j] + Bi[i][1] * J[1][j];

  // Largest singular value of A scales it to the top-left of a rotation.
  const double ata00 = A[0][0] * A[0][0] + A[1][0] * A[1][0];
  const double ata01 = A[0][0] * A[0][1] + A[1][0] * A[1][1];
  const double ata11 = A[0][1] * A[0][1] + A[1][1] * A[1][1];
  const double gamma =
      std::sqrt(0.5 * (ata00 + ata11 + std::sqrt((ata00 - ata11) * (ata00 - ata11) + 4.0 * ata01 * ata01)));
  if (!(gamma > 0.0) || !std::isfinite(gamma)) return 0;
  const double R22[2][2] = {{A[0][0] / gamma, A[0][1] / gamma}, {A[1][0] / gamma, A[1][1] / gamma}};
  const double m00 = 1.0 - (R22[0][0] * R22[0][0] + R22[1][0] * R22[1][0]);
  const double m01 = -(R22[0][0] * R22[0][1] + R22[1][0] * R22[1][1]);
  const double m11 = 1.0 - (R22[0][1] * R22[0][1] + R22[1][1] * R22[1][1]);
  double bv[2] = {std::sqrt(larger(0.0, m00)), std::sqrt(larger(0.0, m11))};
  if (m01 < 0.0) bv[1] = -bv[1];
  // Third column: cross product of the first two.
  const double c0[3] = {R22[0][0], R22[1][0], bv[0]}, c1[3] = {R22[0][1], R22[1][1], bv[1]};
  const double d[3] = {c0[1] * c1[2] - c0[2] * c1[1], c0[2] * c1[0] - c0[0] * c1[2], c0[0] * c1[1] - c0[1] * c1[0]};

  for (int branch = 0; branch < 2; ++branch) {
    const double sg = branch == 0 ? 1.0 : -1.0;
    const double L[3][3] = {
        {R22[0][0], R22[0][1], sg * d[0]}, {R22[1][0], R22[1][1], sg * d[1]}, {sg * bv[0], sg * bv[1], d[2]}};
    matMul3(Rv, L, rot[branch]);
  }
  return 2;
}

bool translationFor(const PoseProblem& pp, const double rot[3][3], double trans[3]) {
  // For each corner, with w = R * X and normalised image point (x, y):
  // t_x - x t_z = x w_z - w_x and t_y - y t_z = y w_z - w_y.
  double ata[3][3] = {}, atb[3] = {};
  for (int k = 0; k < 4; ++k) {
    double x, y;
    if (!normalise(pp.P, pp.image[k][0], pp.image[k][1], x, y)) return false;
    const double X = pp.model[k][0], Y = pp.model[k][1];
    const double w[3] = {rot[0][0] * X + rot[0][1] * Y, rot[1][0] * X + rot[1][1] * Y, rot[2][0] * X + rot[2][1] * Y};
    const double rows[2][4] = {{1, 0, -x, x * w[2] - w[0]}, {0, 1, -y, y * w[2] - w[1]}};
    for (const auto& r : rows) {
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) ata[i][j] += r[i] * r[j];
        atb[i] += r[i] * r[3];
      }
    }
  }
  return solveLinear<3>(ata, atb, trans);
}

}  // namespace ar

// Pose refinement by Levenberg-Marquardt over rotation (a small rotation vector
// applied on the left) and translation, on the corners' reprojection error through
// the full 3x4 projection. Unlike a coordinate search over Euler angles it has no
// step quantisation and converges in a handful of iterations.
#include "pose.h"

#include "small_linalg.h"

#include <cmath>

namespace ar {

namespace {

// Sum of squared pixel residuals; false when a corner falls behind the camera.
bool residuals(const PoseProblem& pp, const double R[3][3], const double t[3], double r[8], double J[8][6]) {
  for (int k = 0; k < 4; ++k) {
    const double X = pp.model[k][0], Y = pp.model[k][1];
    const double w[3] = {R[0][0] * X + R[0][1] * Y, R[1][0] * X + R[1][1] * Y, R[2][0] * X + R[2][1] * Y};
    const double c[3] = {w[0] + t[0], w[1] + t[1], w[2] + t[2]};
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = pp.P[i][0] * c[0] + pp.P[i][1] * c[1] + pp.P[i][2] * c[2] + pp.P[i][3];
    // Written as a negated comparison so that a NaN depth fails as well as zero or a negative one.
    if (!(p[2] > 0.0)) return false;
    const double u = p[0] / p[2], v = p[1] / p[2];
    r[2 * k] = u - pp.image[k][0];
    r[2 * k + 1] = v - pp.image[k][1];
    if (J == nullptr) continue;
    // d(u, v)/dc, then dc/domega = -[w]x and dc/dt = I.
    double du[3], dv[3];
    for (int i = 0; i < 3; ++i) {
      du[i] = (pp.P[0][i] - u * pp.P[2][i]) / p[2];
      dv[i] = (pp.P[1][i] - v * pp.P[2][i]) / p[2];
    }
    // The rotation step is applied before the translation, so its derivative uses w and not c.
    // Column j is how w moves for a small turn about axis j: about z, column 2, that is (-w[1],
    // w[0], 0).
    const double skew[3][3] = {{0, w[2], -w[1]}, {-w[2], 0, w[0]}, {w[1], -w[0], 0}};  // -[w]x
    for (int j = 0; j < 3; ++j) {
      J[2 * k][j] = du[0] * skew[0][j] + du[1] * skew[1][j] + du[2] * skew[2][j];
      J[2 * k + 1][j] = dv[0] * skew[0][j] + dv[1] * skew[1][j] + dv[2] * skew[2][j];
      J[2 * k][3 + j] = du[j];
      J[2 * k + 1][3 + j] = dv[j];
    }
  }
  return true;
}

double sumSquares(const double r[8]) {
  double s = 0.0;
  for (int i = 0; i < 8; ++i) s += r[i] * r[i];
  return s;
}

// R <- exp([omega]x) * R (Rodrigues).
void rotateBy(const double omega[3], const double R[3][3], double out[3][3]) {
  const double th = std::sqrt(omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2]);
  double E[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Without a turn there is no axis to divide out, and E stays the identity.
  if (th > 0.0) {
    const double k[3] = {omega[0] / th, omega[1] / th, omega[2] / th};
    const double K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
    double K2[3][3];
    matMul3(K, K, K2);
    const double s = std::sin(th), c = 1.0 - std::cos(th);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) E[i][j] += s * K[i][j] + c * K2[i][j];
  }
  // The step multiplies on the left, as the Jacobian in residuals assumes; R * E would make delta
  // turn about the wrong axes.
  matMul3(E, R, out);
}

}  // namespace

// Works on copies and writes rot and trans back only at the end, so a negative return leaves the
// caller's pose as it was.
double refinePose(const PoseProblem& pp, double rot[3][3], double trans[3]) {
  double R[3][3], t[3] = {trans[0], trans[1], trans[2]};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = rot[i][j];
  double r[8], J[8][6];
  if (!residuals(pp, R, t, r, J)) return -1.0;
  double err = sumSquares(r);
  double lambda = 1e-3;

  for (int iter = 0; iter < 30 && err > 0.0; ++iter) {
    double A[6][6] = {}, g[6] = {};
    for (int k = 0; k < 8; ++k)
      for (int i = 0; i < 6; ++i) {
        g[i] += J[k][i] * r[k];
        for (int j = 0; j < 6; ++j) A[i][j] += J[k][i] * J[k][j];
      }
    bool improved = false;
    double nextErr = err;
    // Each rejected step raises the damping tenfold, which shortens the next one and turns it
    // toward steepest descent. lambda carries over between iterations.
    while (lambda < 1e12) {
      double M[6][6], b[6], delta[6];
      for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) M[i][j] = A[i][j];
        // Damping in proportion to the diagonal suits radians and lengths alike; the small
        // constant serves a parameter that has no effect on the corners.
        M[i][i] += lambda * (A[i][i] > 0.0 ? A[i][i] : 1e-12);
        b[i] = -g[i];
      }
      // solveLinear destroys M and b, hence their rebuilding from A and g for each try. The tiny
      // threshold accepts pivots of very different size.
      if (!solveLinear<6>(M, b, delta, 1e-300)) {
        lambda *= 10.0;
        continue;
      }
      double Rn[3][3], tn[3] = {t[0] + delta[3], t[1] + delta[4], t[2] + delta[5]};
      rotateBy(delta, R, Rn);
      double rn[8], Jn[8][6];
      // nextErr may be left holding a worse error after a rejected step; it is read only once
      // improved is set.
      if (residuals(pp, Rn, tn, rn, Jn) && (nextErr = sumSquares(rn)) < err) {
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) R[i][j] = Rn[i][j];
          t[i] = tn[i];
        }
        for (int i = 0; i < 8; ++i) {
          r[i] = rn[i];
          for (int j = 0; j < 6; ++j) J[i][j] = Jn[i][j];
        }
        // The floor keeps lambda above zero, from where multiplying by ten could not raise it
        // again.
        lambda = larger(1e-12, lambda * 0.1);
        improved = true;
        break;
      }
      lambda *= 10.0;
    }
    if (!improved) break;
    const double gain = err - nextErr;
    err = nextErr;
    // The relative term ends a converged fit; the absolute one ends a fit whose error is almost
    // zero.
    if (gain <= 1e-12 * err + 1e-24) break;
  }

  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rot[i][j] = R[i][j];
    trans[i] = t[i];
  }
  // Eight squared residuals over four corners: every corner off by 1 px in both u and v sums to 8
  // and returns 2.
  return err / 4.0;
}

}  // namespace ar

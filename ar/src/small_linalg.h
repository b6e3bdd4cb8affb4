// Small dense linear algebra for the fixed-size problems of detection and pose.
#pragma once

#include <cmath>
#include <utility>

namespace ar {

// std::fmax for an `a` that is not NaN, inline: the 32-bit Windows runtime's fmax is
// a call into x87 code, and solveLinear runs it on every entry. A NaN `b` is passed
// over, as fmax does.
inline double larger(double a, double b) { return b > a ? b : a; }

// std::lround for |x| < 2^31, inline, for the same reason. The cast truncates
// toward zero and x - t is then exact, so halves round away from zero as lround's.
inline int roundToInt(double x) {
  const int t = static_cast<int>(x);
  const double f = x - t;
  return f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t;
}

// Solves a * x = b (n x n) by Gaussian elimination with partial pivoting; a and b
// are destroyed. False when a pivot falls below `tiny` times the largest entry.
template <int N>
bool solveLinear(double a[N][N], double b[N], double x[N], double tiny = 1e-14) {
  double scale = 0.0;
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) scale = larger(scale, std::fabs(a[r][c]));
  if (!(scale > 0.0) || !std::isfinite(scale)) return false;
  for (int col = 0; col < N; ++col) {
    int pivot = col;
    for (int r = col + 1; r < N; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (!(std::fabs(a[pivot][col]) > tiny * scale)) return false;
    if (pivot != col) {
      for (int c = 0; c < N; ++c) std::swap(a[pivot][c], a[col][c]);
      std::swap(b[pivot], b[col]);
    }
    for (int r = col + 1; r < N; ++r) {
      const double f = a[r][col] / a[col][col];
      if (f == 0.0) continue;
      for (int c = col; c < N; ++c) a[r][c] -= f * a[col][c];
      b[r] -= f * b[col];
    }
  }
  for (int r = N - 1; r >= 0; --r) {
    double s = b[r];
    for (int c = r + 1; c < N; ++c) s -= a[r][c] * x[c];
    x[r] = s / a[r][r];
  }
  for (int r = 0; r < N; ++r)
    if (!std::isfinite(x[r])) return false;
  return true;
}

inline void matMul3(const double a[3][3], const double b[3][3], double out[3][3]) {
  double r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
}

// The homography h (h[8] = 1 implied) that takes each from[k] to to[k], for the four
// corners of a square and their images. False for a degenerate quadrilateral.
inline bool fourPointHomography(const double from[4][2], const double to[4][2], double h[8]) {
  double a[8][8], b[8];
  for (int k = 0; k < 4; ++k) {
    const double X = from[k][0], Y = from[k][1], x = to[k][0], y = to[k][1];
    const double r0[8] = {X, Y, 1, 0, 0, 0, -X * x, -Y * x};
    const double r1[8] = {0, 0, 0, X, Y, 1, -X * y, -Y * y};
    for (int c = 0; c < 8; ++c) {
      a[2 * k][c] = r0[c];
      a[2 * k + 1][c] = r1[c];
    }
    b[2 * k] = x;
    b[2 * k + 1] = y;
  }
  return solveLinear<8>(a, b, h);
}

}  // namespace ar

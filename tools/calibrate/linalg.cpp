/*
 * Solves and inverts symmetric positive definite systems through a Cholesky factor, and finds
 * eigenvalues by Jacobi rotations. Solving and inverting share one path: factor splits the matrix
 * or rejects it, then substitute runs once for each right-hand side. The eigenvalue routine stands
 * apart and does not need a positive definite matrix.
 */
#include "linalg.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvel::calib {

namespace {

// Fills L, lower triangular, so that L times its transpose is M, reading only M's lower triangle.
// For rows (4, 2) and (2, 5), L has rows (2, 0) and (1, 2).
bool factor(const SymMatrix& M, SymMatrix& L) {
  const int n = M.n;
  L = SymMatrix(n);
  for (int j = 0; j < n; ++j) {
    double d = M.at(j, j);
    for (int k = 0; k < j; ++k) d -= L.at(j, k) * L.at(j, k);
    // Written as a negation so that NaN fails too.
    if (!(d > 0) || !std::isfinite(d)) return false;
    const double root = std::sqrt(d);
    L.at(j, j) = root;
    for (int i = j + 1; i < n; ++i) {
      double v = M.at(i, j);
      for (int k = 0; k < j; ++k) v -= L.at(i, k) * L.at(j, k);
      L.at(i, j) = v / root;
    }
  }
  return true;
}

// Solves in place, first with L and then with its transpose, read as L.at(k, i). With the factor
// above and x = (8, 8), the first pass gives (4, 2) and the second (1.5, 1).
void substitute(const SymMatrix& L, std::vector<double>& x) {
  const int n = L.n;
  for (int i = 0; i < n; ++i) {
    double v = x[i];
    for (int k = 0; k < i; ++k) v -= L.at(i, k) * x[k];
    x[i] = v / L.at(i, i);
  }
  for (int i = n - 1; i >= 0; --i) {
    double v = x[i];
    for (int k = i + 1; k < n; ++k) v -= L.at(k, i) * x[k];
    x[i] = v / L.at(i, i);
  }
}

}  // namespace

bool solveCholesky(const SymMatrix& M, const std::vector<double>& b, std::vector<double>& x) {
  SymMatrix L;
  if (!factor(M, L)) return false;
  x = b;
  substitute(L, x);
  return true;
}

bool invertCholesky(const SymMatrix& M, SymMatrix& inverse) {
  SymMatrix L;
  if (!factor(M, L)) return false;
  inverse = SymMatrix(M.n);
  std::vector<double> column(M.n);
  // Column j of the inverse is the solution for unit vector j, so one factor serves them all.
  for (int j = 0; j < M.n; ++j) {
    std::fill(column.begin(), column.end(), 0.0);
    column[j] = 1.0;
    substitute(L, column);
    for (int i = 0; i < M.n; ++i) inverse.at(i, j) = column[i];
  }
  return true;
}

void symmetricEigen(const SymMatrix& M, std::vector<double>& values, std::vector<std::vector<double>>& vectors) {
  const int n = M.n;
  SymMatrix A = M;
  SymMatrix V(n);
  for (int i = 0; i < n; ++i) V.at(i, i) = 1.0;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0, total = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) (i == j ? total : off) += A.at(i, j) * A.at(i, j);
    // These are sums of squares, so 1e-30 means off-diagonal entries about 1e-15 of the whole.
    if (off <= 1e-30 * (total + off) || off == 0) break;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        const double apq = A.at(p, q);
        if (apq == 0) continue;
        const double theta = (A.at(q, q) - A.at(p, p)) / (2 * apq);
        // The smaller of the two possible tangents, which keeps the turn within 45 degrees. Rows
        // (2, 1) and (1, 2) give theta 0 and t 1, and the diagonal becomes 1 and 3.
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < n; ++k) {
          const double akp = A.at(k, p), akq = A.at(k, q);
          A.at(k, p) = c * akp - s * akq;
          A.at(k, q) = s * akp + c * akq;
        }
        // Rows must follow the columns: only both together keep A symmetric and its eigenvalues
        // unchanged.
        for (int k = 0; k < n; ++k) {
          const double apk = A.at(p, k), aqk = A.at(q, k);
          A.at(p, k) = c * apk - s * aqk;
          A.at(q, k) = s * apk + c * aqk;
        }
        for (int k = 0; k < n; ++k) {
          const double vkp = V.at(k, p), vkq = V.at(k, q);
          V.at(k, p) = c * vkp - s * vkq;
          V.at(k, q) = s * vkp + c * vkq;
        }
      }
  }
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices rather than values, so that each eigenvector can follow its eigenvalue.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return A.at(a, a) < A.at(b, b); });
  values.assign(n, 0.0);
  vectors.assign(n, std::vector<double>(n));
  for (int k = 0; k < n; ++k) {
    values[k] = A.at(order[k], order[k]);
    for (int i = 0; i < n; ++i) vectors[k][i] = V.at(i, order[k]);
  }
}

}  // namespace quorvel::calib

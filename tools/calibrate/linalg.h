// The little dense linear algebra the calibration needs: normal matrices a few
// hundred wide at most.
#pragma once

#include <vector>

namespace quorvel::calib {

// Row-major n x n symmetric matrix.
struct SymMatrix {
  int n = 0;
  std::vector<double> a;
  explicit SymMatrix(int size = 0) : n(size), a(static_cast<std::size_t>(size) * size, 0.0) {}
  double& at(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }
  double at(int i, int j) const { return a[static_cast<std::size_t>(i) * n + j]; }
};

// Solves M x = b by Cholesky; false when M is not positive definite.
bool solveCholesky(const SymMatrix& M, const std::vector<double>& b, std::vector<double>& x);

// The inverse of a positive definite M; false when there is none.
bool invertCholesky(const SymMatrix& M, SymMatrix& inverse);

// Eigenvalues (ascending) and unit eigenvectors (vectors[k] belongs to values[k])
// of a symmetric matrix, by Jacobi rotations.
void symmetricEigen(const SymMatrix& M, std::vector<double>& values, std::vector<std::vector<double>>& vectors);

}  // namespace quorvel::calib

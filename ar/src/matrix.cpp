// Heap matrices for callers of the classic matrix API.
#include <AR/matrix.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Creates, combines, inverts and prints row-major matrices and vectors of doubles, each a heap
// header that owns a separate element block. Functions that allocate their result return null on
// failure and leave the caller to free it; those that write into an existing matrix return 0, or
// -1 when shapes do not fit. Products and transposes are computed in a temporary and copied at the
// end, so the destination may also be an operand. Arguments must be non-null except in the two
// free functions.
bool sameShape(const ARMat* a, const ARMat* b) { return a->row == b->row && a->clm == b->clm; }

}  // namespace

extern "C" {

ARMat* arMatrixAlloc(int row, int clm) {
  if (row <= 0 || clm <= 0) return nullptr;
  ARMat* m = static_cast<ARMat*>(std::malloc(sizeof(ARMat)));
  if (m == nullptr) return nullptr;
  // calloc makes a new matrix all zeros. Widening row first keeps the element count from
  // overflowing int.
  m->m = static_cast<double*>(std::calloc(static_cast<std::size_t>(row) * clm, sizeof(double)));
  if (m->m == nullptr) {
    std::free(m);
    return nullptr;
  }
  m->row = row;
  m->clm = clm;
  return m;
}

int arMatrixFree(ARMat* m) {
  if (m == nullptr) return -1;
  // The elements go first, because their address is read from the header.
  std::free(m->m);
  std::free(m);
  return 0;
}

int arMatrixDup(ARMat* dest, ARMat* source) {
  if (!sameShape(dest, source)) return -1;
  // memmove allows dest and source to share storage.
  std::memmove(dest->m, source->m, sizeof(double) * source->row * source->clm);
  return 0;
}

ARMat* arMatrixAllocDup(ARMat* source) {
  ARMat* m = arMatrixAlloc(source->row, source->clm);
  if (m != nullptr) arMatrixDup(m, source);
  return m;
}

int arMatrixUnit(ARMat* unit) {
  if (unit->row != unit->clm) return -1;
  for (int r = 0; r < unit->row; ++r)
    for (int c = 0; c < unit->clm; ++c) ARELEM0(unit, r, c) = r == c ? 1.0 : 0.0;
  return 0;
}

ARMat* arMatrixAllocUnit(int dim) {
  ARMat* m = arMatrixAlloc(dim, dim);
  if (m != nullptr) arMatrixUnit(m);
  return m;
}

int arMatrixMul(ARMat* dest, ARMat* a, ARMat* b) {
  if (a->clm != b->row || dest->row != a->row || dest->clm != b->clm) return -1;
  // Starts at zero because the loops below accumulate into it, adding one scaled row of b at a
  // time.
  std::vector<double> out(static_cast<std::size_t>(a->row) * b->clm, 0.0);
  for (int r = 0; r < a->row; ++r)
    for (int k = 0; k < a->clm; ++k) {
      const double v = ARELEM0(a, r, k);
      for (int c = 0; c < b->clm; ++c) out[r * b->clm + c] += v * ARELEM0(b, k, c);
    }
  std::memcpy(dest->m, out.data(), out.size() * sizeof(double));
  return 0;
}

ARMat* arMatrixAllocMul(ARMat* a, ARMat* b) {
  ARMat* m = arMatrixAlloc(a->row, b->clm);
  // Only the outer sizes were used for the allocation, so an inner mismatch shows up here: 2x3
  // times 2x3 allocates 2x3, then fails because 3 differs from 2.
  if (m != nullptr && arMatrixMul(m, a, b) < 0) {
    arMatrixFree(m);
    return nullptr;
  }
  return m;
}

int arMatrixTrans(ARMat* dest, ARMat* source) {
  if (dest->row != source->clm || dest->clm != source->row) return -1;
  std::vector<double> out(static_cast<std::size_t>(source->row) * source->clm);
  // The result has source->row columns, hence that stride: element (1, 2) of a 2x3 source lands at
  // 2 * 2 + 1 = 5, the last slot of the 3x2 result.
  for (int r = 0; r < source->row; ++r)
    for (int c = 0; c < source->clm; ++c) out[c * source->row + r] = ARELEM0(source, r, c);
  std::memcpy(dest->m, out.data(), out.size() * sizeof(double));
  return 0;
}

ARMat* arMatrixAllocTrans(ARMat* source) {
  ARMat* m = arMatrixAlloc(source->clm, source->row);
  if (m != nullptr) arMatrixTrans(m, source);
  return m;
}

// Gauss-Jordan with partial pivoting; the matrix is unchanged when singular.
int arMatrixSelfInv(ARMat* m) {
  if (m->row != m->clm) return -1;
  const int n = m->row;
  // Holds [M | I] with rows 2n long. For n = 3 the identity's one in row 1 sits at 1 * 6 + 3 + 1 =
  // 10.
  std::vector<double> a(static_cast<std::size_t>(n) * 2 * n, 0.0);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) a[r * 2 * n + c] = ARELEM0(m, r, c);
    a[r * 2 * n + n + r] = 1.0;
  }
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[r * 2 * n + col]) > std::fabs(a[pivot * 2 * n + col])) pivot = r;
    // The limit is absolute, not scaled to the matrix: a 1x1 matrix holding 1e-11 counts as
    // singular here, though arMatrixDet returns 1e-11 for it. NaN pivots are refused as well.
    if (!(std::fabs(a[pivot * 2 * n + col]) > 1e-10)) return -1;
    if (pivot != col)
      for (int c = 0; c < 2 * n; ++c) std::swap(a[pivot * 2 * n + c], a[col * 2 * n + c]);
    const double inv = 1.0 / a[col * 2 * n + col];
    for (int c = 0; c < 2 * n; ++c) a[col * 2 * n + c] *= inv;
    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      // Saved before the row update, which overwrites this element.
      const double f = a[r * 2 * n + col];
      if (f == 0.0) continue;
      for (int c = 0; c < 2 * n; ++c) a[r * 2 * n + c] -= f * a[col * 2 * n + c];
    }
  }
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) ARELEM0(m, r, c) = a[r * 2 * n + n + c];
  return 0;
}

int arMatrixInv(ARMat* dest, ARMat* source) {
  if (!sameShape(dest, source)) return -1;
  // Inverting a copy leaves dest untouched on failure and lets dest be source. A non-square matrix
  // passes the shape test above and is refused by arMatrixSelfInv.
  ARMat* copy = arMatrixAllocDup(source);
  if (copy == nullptr) return -1;
  const int result = arMatrixSelfInv(copy);
  if (result == 0) arMatrixDup(dest, copy);
  arMatrixFree(copy);
  return result;
}

ARMat* arMatrixAllocInv(ARMat* source) {
  ARMat* m = arMatrixAllocDup(source);
  if (m != nullptr && arMatrixSelfInv(m) < 0) {
    arMatrixFree(m);
    return nullptr;
  }
  return m;
}

double arMatrixDet(ARMat* m) {
  // A non-square matrix yields 0.0, the same answer as a singular one.
  if (m->row != m->clm) return 0.0;
  const int n = m->row;
  std::vector<double> a(m->m, m->m + static_cast<std::size_t>(n) * n);
  double det = 1.0;
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) pivot = r;
    if (a[pivot * n + col] == 0.0) return 0.0;
    if (pivot != col) {
      for (int c = 0; c < n; ++c) std::swap(a[pivot * n + c], a[col * n + c]);
      // Each row swap flips the sign: [[0, 1], [1, 0]] becomes the identity after one swap, giving
      // -1.
      det = -det;
    }
    det *= a[col * n + col];
    for (int r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      // Starting at col is enough, as everything to its left in this row is already eliminated.
      // Rows above stay as they are, since the product of the pivots needs only a triangular
      // matrix.
      for (int c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
    }
  }
  return det;
}

int arMatrixDisp(ARMat* m) {
  std::printf(" === matrix (%d,%d) ===\n", m->row, m->clm);
  for (int r = 0; r < m->row; ++r) {
    std::printf(" |");
    for (int c = 0; c < m->clm; ++c) std::printf(" %10g", ARELEM0(m, r, c));
    std::printf(" |\n");
  }
  return 0;
}

ARVec* arVecAlloc(int clm) {
  if (clm <= 0) return nullptr;
  ARVec* v = static_cast<ARVec*>(std::malloc(sizeof(ARVec)));
  if (v == nullptr) return nullptr;
  v->v = static_cast<double*>(std::calloc(static_cast<std::size_t>(clm), sizeof(double)));
  if (v->v == nullptr) {
    std::free(v);
    return nullptr;
  }
  v->clm = clm;
  return v;
}

int arVecFree(ARVec* v) {
  if (v == nullptr) return -1;
  std::free(v->v);
  std::free(v);
  return 0;
}

double arVecInnerproduct(ARVec* x, ARVec* y) {
  // Vectors of different lengths give 0.0, which a caller cannot tell from orthogonal ones.
  if (x->clm != y->clm) return 0.0;
  double s = 0.0;
  for (int i = 0; i < x->clm; ++i) s += x->v[i] * y->v[i];
  return s;
}

int arVecDisp(ARVec* v) {
  std::printf(" === vector (%d) ===\n |", v->clm);
  for (int i = 0; i < v->clm; ++i) std::printf(" %10g", v->v[i]);
  std::printf(" |\n");
  return 0;
}
}

// 3x4 rigid-transform helpers: each matrix is read as a 4x4 with the row (0 0 0 1).
#include <AR/ar.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

// Inverts and multiplies 3x4 transforms, keeps a stopwatch and reports the library version. Both
// matrix functions build the result in a local array and write d last, so d may be the same array
// as an input. Inversion returns -1 for a singular input, while multiplication always returns 0.
// The two timer functions share one start time, set at program start and moved by a reset.
extern "C" int arUtilMatInv(double s[3][4], double d[3][4]) {
  double m[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) m[r][c] = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = s[r][c];
  m[3][3] = 1.0;
  for (int r = 0; r < 4; ++r) m[r][4 + r] = 1.0;

  // Gauss-Jordan with partial pivoting on [M | I].
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    // Written as a negation so that a NaN pivot is refused too.
    if (!(std::fabs(m[pivot][col]) > 1e-10)) return -1;  // singular: leave d alone
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(m[pivot][c], m[col][c]);
    const double inv = 1.0 / m[col][col];
    for (int c = 0; c < 8; ++c) m[col][c] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col || m[r][col] == 0.0) continue;
      const double f = m[r][col];
      for (int c = 0; c < 8; ++c) m[r][c] -= f * m[col][c];
    }
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) d[r][c] = m[r][4 + c];
  return 0;
}

extern "C" int arUtilMatMul(double s1[3][4], double s2[3][4], double d[3][4]) {
  double out[3][4];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) out[r][c] = s1[r][0] * s2[0][c] + s1[r][1] * s2[1][c] + s1[r][2] * s2[2][c];
    // The implied last row of s2 adds s1's translation to column 3 only: with identity rotations,
    // offsets 5 and 2 give 7.
    out[r][3] += s1[r][3];
  }
  std::memcpy(d, out, sizeof out);
  return 0;
}

namespace {
std::chrono::steady_clock::time_point timerStart = std::chrono::steady_clock::now();
}

extern "C" double arUtilTimer(void) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - timerStart).count();
}

extern "C" void arUtilTimerReset(void) { timerStart = std::chrono::steady_clock::now(); }

extern "C" ARUint32 arGetVersion(char** versionStringRef) {
  if (versionStringRef != nullptr) {
    const char text[] = AR_HEADER_VERSION_STRING;
    // The caller owns this copy and releases it with free; it receives null when malloc fails.
    char* copy = static_cast<char*>(std::malloc(sizeof text));
    if (copy != nullptr) std::memcpy(copy, text, sizeof text);
    *versionStringRef = copy;
  }
  return 0x02720100u;
}

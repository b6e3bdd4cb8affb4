#include "patt_sample.h"

#include "small_linalg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace ar {

namespace {

// Homography from the square (100,100)-(110,110) onto the corners (u[k], v[k]).
bool squareToCorners(const double cu[4], const double cv[4], double h[8]) {
  const double sx[4] = {100.0, 110.0, 110.0, 100.0}, sy[4] = {100.0, 100.0, 110.0, 110.0};
  double a[8][8], b[8];
  for (int k = 0; k < 4; ++k) {
    const double u = cu[k], v = cv[k];
    const double r0[8] = {sx[k], sy[k], 1.0, 0.0, 0.0, 0.0, -sx[k] * u, -sy[k] * u};
    const double r1[8] = {0.0, 0.0, 0.0, sx[k], sy[k], 1.0, -sx[k] * v, -sy[k] * v};
    for (int c = 0; c < 8; ++c) {
      a[2 * k][c] = r0[c];
      a[2 * k + 1][c] = r1[c];
    }
    b[2 * k] = u;
    b[2 * k + 1] = v;
  }
  return solveLinear<8>(a, b, h);
}

int sideSquared(const int cx[4], const int cy[4], int i, int j) {
  const int dx = cx[i] - cx[j], dy = cy[i] - cy[j];
  return dx * dx + dy * dy;
}

}  // namespace

bool smallSquare(const int cx[4], const int cy[4]) {
  // Where the grid below would keep at most two samples per cell side: sides up
  // to about 64 pixels.
  const int lx = std::max(sideSquared(cx, cy, 0, 1), sideSquared(cx, cy, 2, 3));
  const int ly = std::max(sideSquared(cx, cy, 1, 2), sideSquared(cx, cy, 3, 0));
  constexpr int nx = 2 * AR_PATT_SIZE_X, ny = 2 * AR_PATT_SIZE_Y;
  return nx * nx >= lx / 4 && ny * ny >= ly / 4;
}

bool samplePattern(const ARUint8* image, int width, int height, const int cx[4], const int cy[4], PattImage& out) {
  const double cu[4] = {double(cx[0]), double(cx[1]), double(cx[2]), double(cx[3])};
  const double cv[4] = {double(cy[0]), double(cy[1]), double(cy[2]), double(cy[3])};
  double h[8];
  if (!squareToCorners(cu, cv, h)) return false;

  // Finer grids for larger squares, so each cell averages over its area.
  const int lx = std::max(sideSquared(cx, cy, 0, 1), sideSquared(cx, cy, 2, 3));
  const int ly = std::max(sideSquared(cx, cy, 1, 2), sideSquared(cx, cy, 3, 0));
  int xdiv2 = AR_PATT_SIZE_X, ydiv2 = AR_PATT_SIZE_Y;
  while (xdiv2 * xdiv2 < lx / 4) xdiv2 *= 2;
  while (ydiv2 * ydiv2 < ly / 4) ydiv2 *= 2;
  if (xdiv2 > AR_PATT_SAMPLE_NUM) xdiv2 = AR_PATT_SAMPLE_NUM;
  if (ydiv2 > AR_PATT_SAMPLE_NUM) ydiv2 = AR_PATT_SAMPLE_NUM;
  const int xdiv = xdiv2 / AR_PATT_SIZE_X, ydiv = ydiv2 / AR_PATT_SIZE_Y;

  double xwOf[AR_PATT_SAMPLE_NUM];
  for (int i = 0; i < xdiv2; ++i) xwOf[i] = 102.5 + 5.0 * (i + 0.5) / xdiv2;
  int sum[AR_PATT_SIZE_Y][AR_PATT_SIZE_X][3] = {};
  for (int j = 0; j < ydiv2; ++j) {
    const double yw = 102.5 + 5.0 * (j + 0.5) / ydiv2;
    const double bx = h[1] * yw + h[2], by = h[4] * yw + h[5], bd = h[7] * yw + 1.0;
    for (int i = 0; i < xdiv2; ++i)
      if (h[6] * xwOf[i] + bd == 0.0) return false;
    // Where each sample of the row falls: a pixel offset, or -1 outside the
    // frame. Kept apart from the reads so that it vectorises.
    std::int32_t offset[AR_PATT_SAMPLE_NUM];
    for (int i = 0; i < xdiv2; ++i) {
      const double xw = xwOf[i];
      const double inv = 1.0 / (h[6] * xw + bd);
      const double fx = (h[0] * xw + bx) * inv;
      const double fy = (h[3] * xw + by) * inv;
      // Truncation toward zero, as the pattern files were made with: (-1, 0)
      // still lands on column or row 0.
      const bool inside = fx > -1.0 && fx < width && fy > -1.0 && fy < height;
      const int xc = static_cast<int>(inside ? fx : 0.0);
      const int yc = static_cast<int>(inside ? fy : 0.0);
      offset[i] = inside ? (yc * width + xc) * 4 : -1;
    }
    int(*cells)[3] = sum[j / ydiv];
    for (int cell = 0; cell < AR_PATT_SIZE_X; ++cell) {
      int b = 0, g = 0, r = 0;
      for (int i = cell * xdiv; i < (cell + 1) * xdiv; ++i) {
        if (offset[i] < 0) continue;  // counts as 0
        const ARUint8* p = image + offset[i];
        b += p[0];
        g += p[1];
        r += p[2];
      }
      cells[cell][0] += b;
      cells[cell][1] += g;
      cells[cell][2] += r;
    }
  }
  const int per = xdiv * ydiv;
  for (int y = 0; y < AR_PATT_SIZE_Y; ++y)
    for (int x = 0; x < AR_PATT_SIZE_X; ++x)
      for (int c = 0; c < 3; ++c) out[y][x][c] = static_cast<ARUint8>(sum[y][x][c] / per);
  return true;
}

namespace {

// One bilinear sample per cell while cells are under a pixel (sides up to about
// 32 pixels), two by two above that.
int fineSamplesPerCell(const double cu[4], const double cv[4]) {
  double longest = 0;
  for (int k = 0; k < 4; ++k) longest = std::max(longest, std::hypot(cu[(k + 1) % 4] - cu[k], cv[(k + 1) % 4] - cv[k]));
  return longest > 2.0 * AR_PATT_SIZE_X ? 2 : 1;
}

}  // namespace

bool samplePatternFine(const ARUint8* image, int width, int height, const double cu[4], const double cv[4],
                       PattImage& out) {
  double h[8];
  if (!squareToCorners(cu, cv, h)) return false;
  // Each cell is two pixels or less here, so samples truncated to whole pixels
  // would put the pattern up to a pixel off (a twelfth of the inner area at 25
  // pixels). Bilinear samples with pixel centres at whole coordinates follow
  // the picture instead.
  const int per = fineSamplesPerCell(cu, cv);
  const int shift = per - 1;  // a sample's cell is its index over per, 1 or 2
  const int nx = AR_PATT_SIZE_X * per, ny = AR_PATT_SIZE_Y * per;
  // The column terms of the homography, the same in every row, worked out once:
  // with half the registers in a 32-bit build, recomputing them spilled the loop.
  // The sums below add in the same order as h[0] * xw + h[1] * yw + h[2], so each
  // sample lands exactly where it did.
  double colX[2 * AR_PATT_SIZE_X], colY[2 * AR_PATT_SIZE_X], colD[2 * AR_PATT_SIZE_X];
  for (int i = 0; i < nx; ++i) {
    const double xw = 102.5 + 5.0 * (i + 0.5) / nx;
    colX[i] = h[0] * xw;
    colY[i] = h[3] * xw;
    colD[i] = h[6] * xw;
  }
  const double right = width - 1.0, bottom = height - 1.0;
  const int lastX = width - 2, lastY = height - 2;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  int sum[AR_PATT_SIZE_Y][AR_PATT_SIZE_X][3] = {};
  for (int j = 0; j < ny; ++j) {
    const double yw = 102.5 + 5.0 * (j + 0.5) / ny;
    const double rowX = h[1] * yw, rowY = h[4] * yw, rowD = h[7] * yw;
    int(*cells)[3] = sum[j >> shift];
    for (int i = 0; i < nx; ++i) {
      const double d = colD[i] + rowD + 1.0;
      if (d == 0.0) return false;
      const double fx = (colX[i] + rowX + h[2]) / d;
      const double fy = (colY[i] + rowY + h[5]) / d;
      if (!(fx >= 0.0 && fy >= 0.0 && fx <= right && fy <= bottom)) continue;  // counts as 0
      const int x0 = std::min(static_cast<int>(fx), lastX), y0 = std::min(static_cast<int>(fy), lastY);
      const int wx = static_cast<int>((fx - x0) * 256.0 + 0.5), wy = static_cast<int>((fy - y0) * 256.0 + 0.5);
      const int ax = 256 - wx, ay = 256 - wy;
      const ARUint8* p = image + y0 * stride + static_cast<std::size_t>(x0) * 4;
      const ARUint8* q = p + stride;
      int* cell = cells[i >> shift];
      for (int c = 0; c < 3; ++c) {
        const int top = p[c] * ax + p[4 + c] * wx;
        const int under = q[c] * ax + q[4 + c] * wx;
        cell[c] += (top * ay + under * wy + (1 << 15)) >> 16;
      }
    }
  }
  for (int y = 0; y < AR_PATT_SIZE_Y; ++y)
    for (int x = 0; x < AR_PATT_SIZE_X; ++x)
      for (int c = 0; c < 3; ++c) out[y][x][c] = static_cast<ARUint8>(sum[y][x][c] / (per * per));
  return true;
}

}  // namespace ar

// Boundary tracing and corner finding on the dark-pixel bitmap.
#include "contour.h"

#include "labeling.h"

#include <algorithm>

namespace ar {

namespace {

// Direction codes 0..7: N, NE, E, SE, S, SW, W, NW (y down), so increasing codes
// turn clockwise on screen.
constexpr int dirX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int dirY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Bits x - 1, x and x + 1 of a mask row, as bits 0..2. Dark pixels never touch
// the outer frame, so x - 1 and x + 1 stay inside the row.
inline unsigned threeBits(const std::uint64_t* row, int x) {
  const int s = x - 1, shift = s & 63;
  std::uint64_t bits = row[s >> 6] >> shift;
  if (shift > 61) bits |= row[(s >> 6) + 1] << (64 - shift);
  return static_cast<unsigned>(bits & 7u);
}

// The dark neighbours of (x, y), bit d set for direction code d.
inline unsigned neighbours(const Workspace& ws, int x, int y) {
  const std::uint64_t* row = ws.mask.data() + static_cast<std::size_t>(y) * ws.maskWords;
  const unsigned up = threeBits(row - ws.maskWords, x);    // NW, N, NE
  const unsigned mid = threeBits(row, x);                  // W, -, E
  const unsigned down = threeBits(row + ws.maskWords, x);  // SW, S, SE
  return ((up >> 1) & 1u) | (((up >> 2) & 1u) << 1) | (((mid >> 2) & 1u) << 2) | (((down >> 2) & 1u) << 3) |
         (((down >> 1) & 1u) << 4) | ((down & 1u) << 5) | ((mid & 1u) << 6) | ((up & 1u) << 7);
}

// Records in order the points of [st, ed] farther from the chord than sqrt(thresh),
// splitting recursively; false past six points.
bool splitAtFarthest(const std::int32_t* xs, const std::int32_t* ys, int st, int ed, double thresh, int out[],
                     int& num) {
  const double a = ys[ed] - ys[st];
  const double b = xs[st] - xs[ed];
  const double c = static_cast<double>(xs[ed]) * ys[st] - static_cast<double>(ys[ed]) * xs[st];
  double dmax = 0.0;
  int v = st;
  for (int i = st + 1; i < ed; ++i) {
    const double d = a * xs[i] + b * ys[i] + c;
    if (d * d > dmax) {
      dmax = d * d;
      v = i;
    }
  }
  if (dmax / (a * a + b * b) > thresh) {
    if (!splitAtFarthest(xs, ys, st, v, thresh, out, num)) return false;
    if (num > 5) return false;
    out[num++] = v;
    if (!splitAtFarthest(xs, ys, v, ed, thresh, out, num)) return false;
  }
  return true;
}

}  // namespace

int traceContour(Workspace& ws, std::int32_t root, const Region& region, std::int32_t* xs, std::int32_t* ys) {
  // Start: the leftmost pixel of the region on its top row, i.e. the first run of
  // that row that belongs to it.
  const int sy = region.ymin;
  int sx = -1;
  for (std::int32_t i = ws.rowStart[sy]; i < ws.rowStart[sy + 1]; ++i)
    if (findRoot(ws, ws.runs[i].label) == root) {
      sx = ws.runs[i].x0;
      break;
    }
  if (sx < 0) return 0;

  // The outline of a convex region makes at most 2 * (w + h) steps, each moving
  // at least one pixel across or down its bounding box. A quadrilateral, frayed a
  // little by blur and noise, stays well inside 1.5 times that; a ragged cluster
  // of texture runs far past it, and stopping there bounds what clutter costs.
  const long long reach = 3LL * (region.xmax - region.xmin + region.ymax - region.ymin + 2) + 8;
  const int limit = static_cast<int>(std::min<long long>(AR_CHAIN_MAX - 1, reach));
  std::int32_t *tx = ws.traceX.data(), *ty = ws.traceY.data();
  int num = 1;
  tx[0] = sx;
  ty[0] = sy;
  int dir = 5;
  int x = sx, y = sy;
  for (;;) {
    // The eight neighbours as one byte, bit d for direction d; the first dark
    // one clockwise from (dir + 5) is then a rotate and a bit scan, with no
    // branch per neighbour.
    const unsigned around = neighbours(ws, x, y);
    if (around == 0) return 0;  // a single pixel
    const int start = (dir + 5) & 7;
    const unsigned turned = ((around | (around << 8)) >> start) & 0xffu;
    dir = (start + lowestBit(turned)) & 7;
    x += dirX[dir];
    y += dirY[dir];
    if (x == sx && y == sy) break;
    tx[num] = x;
    ty[num] = y;
    if (++num == limit) return 0;
  }

  // Begin at the point farthest from the start, and close the loop.
  int far = 0;
  long long dmax = 0;
  for (int i = 1; i < num; ++i) {
    const long long dx = tx[i] - sx, dy = ty[i] - sy;
    if (dx * dx + dy * dy > dmax) {
      dmax = dx * dx + dy * dy;
      far = i;
    }
  }
  for (int i = 0; i < num; ++i) {
    xs[i] = tx[(i + far) % num];
    ys[i] = ty[(i + far) % num];
  }
  xs[num] = xs[0];
  ys[num] = ys[0];
  return num + 1;
}

bool findCorners(const std::int32_t* xs, const std::int32_t* ys, int num, int area, int vertex[5]) {
  // The point farthest from point 0 makes the other end of a diagonal.
  int v1 = 0;
  long long dmax = 0;
  for (int i = 1; i < num - 1; ++i) {
    const long long dx = xs[i] - xs[0], dy = ys[i] - ys[0];
    if (dx * dx + dy * dy > dmax) {
      dmax = dx * dx + dy * dy;
      v1 = i;
    }
  }
  // A corner stands out of its chord by more than about 1/8.7 of the side.
  const double thresh = (area / 0.75) * 0.01;

  int wv1[10], wv2[10];
  int n1 = 0, n2 = 0;
  if (!splitAtFarthest(xs, ys, 0, v1, thresh, wv1, n1)) return false;
  if (!splitAtFarthest(xs, ys, v1, num - 1, thresh, wv2, n2)) return false;

  if (n1 == 1 && n2 == 1) {
    vertex[0] = 0;
    vertex[1] = wv1[0];
    vertex[2] = v1;
    vertex[3] = wv2[0];
  } else if (n1 > 1 && n2 == 0) {
    // Both other corners lie on the first half: split it in the middle.
    const int mid = v1 / 2;
    n1 = n2 = 0;
    if (!splitAtFarthest(xs, ys, 0, mid, thresh, wv1, n1)) return false;
    if (!splitAtFarthest(xs, ys, mid, v1, thresh, wv2, n2)) return false;
    if (n1 != 1 || n2 != 1) return false;
    vertex[0] = 0;
    vertex[1] = wv1[0];
    vertex[2] = wv2[0];
    vertex[3] = v1;
  } else if (n1 == 0 && n2 > 1) {
    const int mid = (v1 + num - 1) / 2;
    n1 = n2 = 0;
    if (!splitAtFarthest(xs, ys, v1, mid, thresh, wv1, n1)) return false;
    if (!splitAtFarthest(xs, ys, mid, num - 1, thresh, wv2, n2)) return false;
    if (n1 != 1 || n2 != 1) return false;
    vertex[0] = 0;
    vertex[1] = v1;
    vertex[2] = wv1[0];
    vertex[3] = wv2[0];
  } else {
    return false;
  }
  vertex[4] = num - 1;
  return true;
}

}  // namespace ar

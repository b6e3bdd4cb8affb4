#include "candidates.h"

#include "contour.h"
#include "small_linalg.h"

#include <algorithm>
#include <cmath>

namespace ar {

namespace {

// The area window is set for 640 x 480 frames; other sizes keep the same share of
// the frame, so a marker held at the same place in the view passes at any size.
// The comparison is exact in integers, so 640 x 480 keeps 70..100000 to the pixel.
constexpr long long referencePixels = 640LL * 480LL;

bool areaFits(long long area, long long framePixels) {
  return area * referencePixels >= static_cast<long long>(AR_AREA_MIN) * framePixels &&
         area * referencePixels <= static_cast<long long>(AR_AREA_MAX) * framePixels;
}

// Sum of B, G and R of the pixel nearest (x, y), clamped into the frame (NaN to 0).
int levelAt(const ARUint8* image, int width, int height, double x, double y) {
  const int xi = roundToInt(x >= 0.0 ? std::min(x, width - 1.0) : 0.0);
  const int yi = roundToInt(y >= 0.0 ? std::min(y, height - 1.0) : 0.0);
  const ARUint8* p = image + (static_cast<std::size_t>(yi) * width + xi) * 4;
  return p[0] + p[1] + p[2];
}

// How much a square looks like a printed marker: its size (side length in
// pixels), how even its sides are (a marker seen at 60 degrees still keeps about
// half), and how much brighter it is just outside than just inside its outline
// (paper around ink). Only the order of scores matters.
double markerScore(const ARUint8* image, int width, int height, const std::int32_t* xs, const std::int32_t* ys,
                   const int vertex[5]) {
  double px[4], py[4], side[4];
  double cx = 0, cy = 0;
  for (int i = 0; i < 4; ++i) {
    px[i] = xs[vertex[i]];
    py[i] = ys[vertex[i]];
    cx += px[i] / 4;
    cy += py[i] / 4;
  }
  double shortest = 1e300, longest = 0, sum = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    side[i] = std::hypot(px[j] - px[i], py[j] - py[i]);
    shortest = std::min(shortest, side[i]);
    longest = std::max(longest, side[i]);
    sum += side[i];
  }
  if (!(longest > 0)) return 0;

  // Three points along each side, a little outside and inside the outline. The
  // inner ones stay within a marker's border (a quarter of its width).
  long long outside = 0, inside = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    double nx = (py[j] - py[i]) / side[i], ny = -(px[j] - px[i]) / side[i];
    if (nx * (px[i] + px[j] - 2 * cx) + ny * (py[i] + py[j] - 2 * cy) < 0) {
      nx = -nx;
      ny = -ny;
    }
    const double out = 2.0, in = std::max(1.0, 0.08 * side[i]);
    for (double t : {0.25, 0.5, 0.75}) {
      const double x = px[i] + (px[j] - px[i]) * t, y = py[i] + (py[j] - py[i]) * t;
      outside += levelAt(image, width, height, x + nx * out, y + ny * out);
      inside += levelAt(image, width, height, x - nx * in, y - ny * in);
    }
  }
  const double contrast = std::max(0.02, static_cast<double>(outside - inside) / (12.0 * 3 * 255));
  return (sum / 4) * (shortest / longest) * contrast;
}

// Of two candidates whose centroids are closer than half the larger one's
// "radius" (squared distance < area / 4), only the larger survives: a square's
// inner pattern or a double edge must not be reported twice. Every suppressed
// candidate is removed, also two in a row.
void suppressDuplicates(Workspace& ws) {
  Candidate* c = ws.candidate;
  const int n = ws.candidateNum;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const double dx = c[i].pos[0] - c[j].pos[0], dy = c[i].pos[1] - c[j].pos[1];
      const double d = dx * dx + dy * dy;
      if (c[i].area > c[j].area) {
        if (d < c[i].area / 4) c[j].area = 0;
      } else {
        if (d < c[j].area / 4) c[i].area = 0;
      }
    }
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (c[i].area != 0) c[kept++] = c[i];
  ws.candidateNum = kept;
}

}  // namespace

int collectCandidates(Workspace& ws, const ARUint8* image) {
  const int W = ws.width, H = ws.height;
  const long long framePixels = static_cast<long long>(W) * H;
  // Contour slots 0..AR_SQUARE_MAX: the kept candidates hold all but one, the
  // spare takes the next square traced.
  bool slotUsed[AR_SQUARE_MAX + 1] = {};
  int spare = 0;
  int n = 0;
  for (std::int32_t l = 1; l <= ws.labelNum; ++l) {
    if (ws.parent[l] != l) continue;
    const Region& g = ws.region[l];
    if (!areaFits(g.area, framePixels)) continue;
    if (g.xmin == 1 || g.xmax == W - 2 || g.ymin == 1 || g.ymax == H - 2) continue;

    Candidate c;
    c.contourStart = spare * AR_CHAIN_MAX;
    std::int32_t* xs = ws.contourX.data() + c.contourStart;
    std::int32_t* ys = ws.contourY.data() + c.contourStart;
    const int num = traceContour(ws, l, g, xs, ys);
    if (num == 0) continue;
    if (!findCorners(xs, ys, num, g.area, c.vertex)) continue;
    c.contourNum = num;
    c.xmin = g.xmin;
    c.xmax = g.xmax;
    c.ymin = g.ymin;
    c.ymax = g.ymax;
    c.area = g.area;
    c.pos[0] = static_cast<double>(g.sumX) / g.area;
    c.pos[1] = static_cast<double>(g.sumY) / g.area;
    c.label = l;
    c.score = markerScore(image, W, H, xs, ys, c.vertex);

    // Past AR_SQUARE_MAX squares the least marker-like one gives way, so
    // clutter earlier in the frame cannot push a marker out.
    int at = n;
    if (n == AR_SQUARE_MAX) {
      at = 0;
      for (int k = 1; k < n; ++k)
        if (ws.candidate[k].score < ws.candidate[at].score) at = k;
      if (ws.candidate[at].score >= c.score) continue;
      slotUsed[ws.candidate[at].contourStart / AR_CHAIN_MAX] = false;
    } else {
      ++n;
    }
    slotUsed[spare] = true;
    ws.candidate[at] = c;
    spare = 0;
    while (slotUsed[spare]) ++spare;
  }
  // Label order, as if the frame had held no more than AR_SQUARE_MAX squares.
  std::sort(ws.candidate, ws.candidate + n, [](const Candidate& a, const Candidate& b) { return a.label < b.label; });
  ws.candidateNum = n;
  suppressDuplicates(ws);
  return ws.candidateNum;
}

}  // namespace ar

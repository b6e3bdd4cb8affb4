// The labelling stage against a plain pixel flood fill.
#include "../../ar/src/labeling.h"

#include <AR/ar.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "test_camera.h"

namespace {

// Builds random frames of dark and light runs, labels each with labelFrame and compares the
// surviving regions, in order, with those of a simple flood fill over the same dark mask. Both
// sides are reduced to the same totals and bounds per region. arInitCparam has to run for each
// frame size first, and the results are read from the shared workspace before the next frame is
// labelled.
struct Stats {
  int area = 0;
  long long sx = 0, sy = 0;
  // The bounds start inside out, so the first pixel sets all four: a lone pixel at (5, 7) ends
  // with xmin = xmax = 5 and ymin = ymax = 7.
  int xmin = 1 << 30, xmax = -1, ymin = 1 << 30, ymax = -1;
  bool operator<(const Stats& o) const {
    return std::tie(ymin, xmin, area, sx, sy, xmax, ymax) <
           std::tie(o.ymin, o.xmin, o.area, o.sx, o.sy, o.xmax, o.ymax);
  }
  bool operator==(const Stats& o) const {
    return std::tie(area, sx, sy, xmin, xmax, ymin, ymax) ==
           std::tie(o.area, o.sx, o.sy, o.xmin, o.xmax, o.ymin, o.ymax);
  }
};

// 8-connected components of the dark pixels inside the 1-pixel frame, in raster
// order of their first pixel.
std::vector<Stats> floodFill(const std::vector<bool>& dark, int w, int h) {
  std::vector<int> seen(dark.size(), 0);
  std::vector<Stats> out;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      if (!dark[y * w + x] || seen[y * w + x]) continue;
      Stats s;
      std::vector<std::pair<int, int>> stack{{x, y}};
      // Marked when pushed, not when popped; otherwise several neighbours could push the same
      // pixel and its area would be counted more than once.
      seen[y * w + x] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        ++s.area;
        s.sx += px;
        s.sy += py;
        s.xmin = std::min(s.xmin, px);
        s.xmax = std::max(s.xmax, px);
        s.ymin = std::min(s.ymin, py);
        s.ymax = std::max(s.ymax, py);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            // Neighbours stay within 1 to w - 2 and 1 to h - 2, so dark pixels in the outer frame
            // are neither counted nor able to join two regions.
            if (nx < 1 || ny < 1 || nx > w - 2 || ny > h - 2) continue;
            if (dark[ny * w + nx] && !seen[ny * w + nx]) {
              seen[ny * w + nx] = 1;
              stack.push_back({nx, ny});
            }
          }
      }
      out.push_back(s);
    }
  return out;
}

TEST(Labeling, RegionsMatchAFloodFillOnRandomFrames) {
  // Widths around the 64-pixel word size, blobs and long runs that cross words,
  // and whole frames of dark pixels reaching into the outer frame.
  struct Case {
    int w, h;
    double density;
    int runLength;
  } cases[] = {{130, 40, 0.3, 1}, {129, 37, 0.55, 1}, {200, 60, 0.2, 40}, {193, 50, 0.5, 70}, {66, 30, 0.9, 5},
               {64, 20, 1.0, 1},  {3, 3, 1.0, 1},     {257, 24, 0.45, 3}, {300, 40, 0.5, 150}};
  std::mt19937 rng(42);
  for (const Case& c : cases) {
    ARParam p = artest::pinhole(c.w, c.h, 500.0);
    ASSERT_EQ(arInitCparam(&p), 0);
    std::vector<unsigned char> img(static_cast<std::size_t>(c.w) * c.h * 4, 200);
    std::vector<bool> dark(static_cast<std::size_t>(c.w) * c.h, false);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w;) {
        const bool d = u(rng) < c.density;
        // Lengths run from 1 to runLength, so a runLength of 1 draws every pixel independently.
        const int len = 1 + static_cast<int>(u(rng) * c.runLength);
        for (int k = 0; k < len && x < c.w; ++k, ++x) {
          dark[y * c.w + x] = d;
          // The channel sum is 90 for dark and 600 for light, on either side of the limit of 300
          // that threshold 100 stands for.
          if (d) img[(y * c.w + x) * 4] = img[(y * c.w + x) * 4 + 1] = img[(y * c.w + x) * 4 + 2] = 30;
        }
      }
    const std::vector<Stats> want = floodFill(dark, c.w, c.h);
    ASSERT_GE(ar::labelFrame(img.data(), 100), 0);
    ar::Workspace& ws = ar::workspace();
    std::vector<Stats> got;
    for (int l = 1; l <= ws.labelNum; ++l) {
      // A provisional label merged into another is no longer its own parent; only roots stand for
      // a whole region, so the rest are skipped.
      if (ws.parent[l] != l) continue;
      const ar::Region& g = ws.region[l];
      // The values are matched by position to the members of Stats, so this list must keep their
      // declaration order.
      got.push_back({g.area, g.sumX, g.sumY, g.xmin, g.xmax, g.ymin, g.ymax});
    }
    // Labels keep the raster order of each region's first pixel.
    ASSERT_EQ(got.size(), want.size()) << c.w << "x" << c.h << " density " << c.density;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(got[i] == want[i]) << c.w << "x" << c.h << " region " << i;
  }
}

}  // namespace

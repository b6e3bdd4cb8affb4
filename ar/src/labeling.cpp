// Threshold and labelling in one pass over the frame.
//
// Each row becomes a bitmap and then runs of dark pixels; a run joins the runs of
// the row above that touch it (8-connectivity) through union-find, the smaller
// label winning, so labels keep the raster order of their regions' first pixels.
//
// The bound on labels counts what a pixel-by-pixel labeller would create: one
// provisional label for every run whose first pixel has no dark pixel above-left,
// above or above-right. That keeps the failure on pathological frames (e.g.
// isolated dark pixels on a grid) exactly where such a labeller fails, and it is counted
// a whole bitmap word at a time. Real labels are fewer (only runs touching nothing above), so
// the label tables never overflow.
//
// The outer 1-pixel frame is never dark.
#include "labeling.h"

#include "threshold.h"

#include <algorithm>

namespace ar {

namespace {

// Set bits of a word that has few of them (new labels are rare next to the runs
// that join something above), without relying on a popcount instruction.
inline int bitCount(std::uint64_t v) {
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
}

inline void unite(Workspace& ws, std::int32_t a, std::int32_t b) {
  a = findRoot(ws, a);
  b = findRoot(ws, b);
  if (a == b) return;
  if (a < b)
    ws.parent[b] = a;
  else
    ws.parent[a] = b;
}

}  // namespace

int labelFrame(const ARUint8* image, int thresh) {
  Workspace& ws = workspace();
  const int W = ws.width, H = ws.height, words = ws.maskWords;
  std::uint64_t* const mask = ws.mask.data();
  std::fill(mask, mask + words, 0);
  std::fill(mask + static_cast<std::size_t>(H - 1) * words, mask + static_cast<std::size_t>(H) * words, 0);

  // Bits of the processed columns 1..W-2.
  const int lastWord = (W - 2) >> 6;
  const std::uint64_t lastMask = ((W - 2) & 63) == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << ((W - 2) & 63)) - 1;

  Run* const runs = ws.runs.data();
  std::int32_t runNum = 0;
  int provisional = 0;
  std::int32_t labels = 0;
  ws.rowStart[0] = 0;
  ws.rowStart[1] = 0;

  for (int y = 1; y < H - 1; ++y) {
    std::uint64_t* row = mask + static_cast<std::size_t>(y) * words;
    const std::uint64_t* above = row - words;
    const std::int32_t first = runNum;
    if (!thresholdRow(image + static_cast<std::size_t>(y) * W * 4, W, thresh, row)) {
      ws.rowStart[y + 1] = runNum;  // nothing dark: no runs, nothing to connect
      continue;
    }
    row[0] &= ~std::uint64_t{1};
    row[lastWord] &= lastMask;
    for (int k = lastWord + 1; k < words; ++k) row[k] = 0;

    // Run starts with nothing dark above-left, above or above-right, a word at
    // a time: where a pixel-by-pixel labeller takes a new provisional label.
    for (int k = 0; k <= lastWord; ++k) {
      const std::uint64_t w = row[k];
      if (!w) continue;  // most words of a row hold no dark pixel, and so no start
      const std::uint64_t a = above[k];
      const std::uint64_t leftOfW = k > 0 ? row[k - 1] >> 63 : 0;
      const std::uint64_t leftOfA = k > 0 ? above[k - 1] >> 63 : 0;
      const std::uint64_t rightOfA = k + 1 < words ? above[k + 1] << 63 : 0;
      const std::uint64_t starts = w & ~((w << 1) | leftOfW);
      const std::uint64_t covered = a | (a << 1) | leftOfA | (a >> 1) | rightOfA;
      provisional += bitCount(starts & ~covered);
    }
    if (provisional > labelMax) return -1;

    // Runs of this row, from the bitmap; `open` carries a run across words.
    bool open = false;
    for (int k = 0; k <= lastWord; ++k) {
      if (!open) {
        // Past the empty words in a loop of its own, whose counter stays in a
        // register: in a 32-bit build the loop below keeps its counters on the
        // stack, and most words are empty.
        while (k <= lastWord && row[k] == 0) ++k;
        if (k > lastWord) break;
      }
      std::uint64_t w = row[k];
      const int base = k * 64;
      if (open) {
        if (~w == 0) {  // the run spans this whole word
          runs[runNum - 1].x1 = base + 63;
          continue;
        }
        const int e = lowestBit(~w);
        runs[runNum - 1].x1 = base + e - 1;
        open = false;
        w &= ~((std::uint64_t{1} << e) - 1);
      }
      while (w != 0) {
        const int s = lowestBit(w);
        const int x = base + s;
        const std::uint64_t zerosFromS = ~w & ~((std::uint64_t{1} << s) - 1);
        if (zerosFromS == 0) {
          runs[runNum++] = {x, base + 63, 0};
          open = true;
          break;
        }
        const int e = lowestBit(zerosFromS);
        runs[runNum++] = {x, base + e - 1, 0};
        w &= ~((std::uint64_t{1} << e) - 1);
      }
    }
    ws.rowStart[y + 1] = runNum;

    // Connect to the row above.
    std::int32_t j = ws.rowStart[y - 1];
    const std::int32_t aboveEnd = first;
    for (std::int32_t i = first; i < runNum; ++i) {
      Run& r = runs[i];
      while (j < aboveEnd && runs[j].x1 < r.x0 - 1) ++j;
      std::int32_t label = 0;
      for (std::int32_t k = j; k < aboveEnd && runs[k].x0 <= r.x1 + 1; ++k) {
        if (label == 0)
          label = findRoot(ws, runs[k].label);
        else
          unite(ws, label, runs[k].label);
      }
      if (label == 0) {
        label = ++labels;
        ws.parent[label] = label;
        ws.region[label] = {0, r.x0, r.x1, y, y, 0, 0};
      }
      r.label = label;
      Region& g = ws.region[label];
      const int len = r.x1 - r.x0 + 1;
      g.area += len;
      g.sumX += static_cast<std::int64_t>(r.x0 + r.x1) * len / 2;
      g.sumY += static_cast<std::int64_t>(y) * len;
      g.xmin = std::min(g.xmin, r.x0);
      g.xmax = std::max(g.xmax, r.x1);
      g.ymin = std::min(g.ymin, y);
      g.ymax = std::max(g.ymax, y);
    }
  }
  ws.rowStart[H] = runNum;

  // Fold every label's statistics into its root; labels only point to smaller ones.
  for (std::int32_t l = 1; l <= labels; ++l) {
    const std::int32_t root = findRoot(ws, l);
    if (root == l) continue;
    Region& d = ws.region[root];
    const Region& s = ws.region[l];
    d.area += s.area;
    d.sumX += s.sumX;
    d.sumY += s.sumY;
    d.xmin = std::min(d.xmin, s.xmin);
    d.xmax = std::max(d.xmax, s.xmax);
    d.ymin = std::min(d.ymin, s.ymin);
    d.ymax = std::max(d.ymax, s.ymax);
  }
  ws.labelNum = labels;
  return labels;
}

}  // namespace ar

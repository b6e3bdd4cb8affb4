// The detection pipeline: label, find square candidates, fit their sides, sample
// and match their patterns, then (arDetectMarker only) apply the history; the
// sides of squares that carry an id are refined to sub-pixel edges.
#include "candidates.h"
#include "history.h"
#include "labeling.h"
#include "line_fit.h"
#include "patt_sample.h"
#include "patt_store.h"
#include "workspace.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define AR_DETECT_PREFETCH 1
#endif

using namespace ar;

namespace {

// The frame was streamed through once by the threshold; by now a square's pixels
// have left the caches. Asking for all its rows at once lets the memory system
// fetch them in parallel instead of one miss at a time during the sampling.
void prefetchRegion(const ARUint8* image, int width, int height, const Candidate& c) {
#ifdef AR_DETECT_PREFETCH
  const int margin = 8;
  const int x0 = std::max(0, c.xmin - margin), x1 = std::min(width - 1, c.xmax + margin);
  const int y0 = std::max(0, c.ymin - margin), y1 = std::min(height - 1, c.ymax + margin);
  for (int y = y0; y <= y1; ++y) {
    const char* row = reinterpret_cast<const char*>(image) + (static_cast<std::size_t>(y) * width) * 4;
    for (int x = x0 * 4; x <= x1 * 4 + 3; x += 64) _mm_prefetch(row + x, _MM_HINT_T0);
  }
#else
  (void)image;
  (void)width;
  (void)height;
  (void)c;
#endif
}

// Squares up to about 64 pixels are sampled between their fitted corners
// instead: at 25 pixels a raw contour corner is often a pixel or more off the
// true one, and the whole-pixel grid shifts the pattern by up to a pixel. The
// fitted sides run through the boundary pixels' centres, about half a pixel
// inside the edge, so each corner moves half a pixel out from the centre.
bool sampleSmall(const ARUint8* image, int width, int height, const double vertex[4][2], PattImage& patch) {
  double u[4], v[4], mu = 0, mv = 0;
  for (int k = 0; k < 4; ++k) {
    arParamIdeal2Observ(arParam.dist_factor, vertex[k][0], vertex[k][1], &u[k], &v[k]);
    mu += u[k] / 4;
    mv += v[k] / 4;
  }
  for (int k = 0; k < 4; ++k) {
    const double du = u[k] - mu, dv = v[k] - mv, len = std::hypot(du, dv);
    if (!(len > 1.0)) return false;
    u[k] += du / len * 0.5;
    v[k] += dv / len * 0.5;
  }
  return samplePatternFine(image, width, height, u, v, patch);
}

int detect(ARUint8* dataPtr, int thresh, ARMarkerInfo** marker_info, int* marker_num, bool withHistory) {
  Workspace& ws = workspace();
  if (marker_info == nullptr || marker_num == nullptr) return -1;
  *marker_num = 0;
  *marker_info = ws.markers;
  if (dataPtr == nullptr || !ws.ready) return -1;
  arImage = dataPtr;

  if (labelFrame(dataPtr, thresh) < 0) {
    ws.markerNum = 0;
    ws.squareNum = 0;
    ws.candidateNum = 0;
    return -1;
  }
  collectCandidates(ws, dataPtr);

  int num = 0;
  for (int k = 0; k < ws.candidateNum; ++k) {
    const Candidate& c = ws.candidate[k];
    const std::int32_t* xs = ws.contourX.data() + c.contourStart;
    const std::int32_t* ys = ws.contourY.data() + c.contourStart;
    prefetchRegion(dataPtr, ws.width, ws.height, c);
    ARMarkerInfo& m = ws.markers[num];
    m.area = c.area;
    m.pos[0] = c.pos[0];
    m.pos[1] = c.pos[1];
    if (!fitSquare(c, xs, ys, m.line, m.vertex)) continue;

    // The pattern is sampled between the raw contour corners, as pattern files
    // were trained, so ids, orientations and confidences match theirs.
    int cx[4], cy[4];
    for (int i = 0; i < 4; ++i) {
      cx[i] = xs[c.vertex[i]];
      cy[i] = ys[c.vertex[i]];
    }
    PattImage patch;
    const bool sampled = smallSquare(cx, cy) ? sampleSmall(dataPtr, ws.width, ws.height, m.vertex, patch)
                                             : samplePattern(dataPtr, ws.width, ws.height, cx, cy, patch);
    if (sampled) {
      const PattMatch match = matchPattern(patch);
      m.id = match.id;
      m.dir = match.dir;
      m.cf = match.cf;
    } else {
      m.id = -1;
      m.dir = -1;
      m.cf = -1.0;
    }
    ++num;
  }

  if (withHistory)
    inheritHistory(ws, num);
  else
    rejectWeak(ws.markers, num);
  // Sub-pixel sides only for squares that carry an id: they are the ones posed,
  // and a cluttered frame's many other squares then cost no more than their
  // boundary fit. The refined geometry is what the history keeps.
  for (int k = 0; k < num; ++k)
    if (ws.markers[k].id >= 0) refineSquare(dataPtr, ws.markers[k].line, ws.markers[k].vertex);
  ws.squareNum = num;
  if (withHistory) num = recordHistory(ws, num);
  ws.markerNum = num;
  *marker_num = num;
  return 0;
}

}  // namespace

extern "C" int arDetectMarker(ARUint8* dataPtr, int thresh, ARMarkerInfo** marker_info, int* marker_num) {
  return detect(dataPtr, thresh, marker_info, marker_num, true);
}

extern "C" int arDetectMarkerLite(ARUint8* dataPtr, int thresh, ARMarkerInfo** marker_info, int* marker_num) {
  return detect(dataPtr, thresh, marker_info, marker_num, false);
}

extern "C" int arSavePatt(ARUint8* image, ARMarkerInfo* marker_info, char* filename) {
  Workspace& ws = workspace();
  if (image == nullptr || marker_info == nullptr || !ws.ready) return -1;
  int found = -1;
  for (int k = 0; k < ws.candidateNum && found < 0; ++k) {
    const Candidate& c = ws.candidate[k];
    if (c.area == marker_info->area && c.pos[0] == marker_info->pos[0] && c.pos[1] == marker_info->pos[1]) found = k;
  }
  if (found < 0) return -1;

  // Block j is sampled with contour corner (j + 2) % 4 at the top-left: for a
  // marker held upright (corner 2 top-left), block 0 is upright and block j is
  // it turned counter-clockwise j quarter turns.
  const Candidate& c = ws.candidate[found];
  const std::int32_t* xs = ws.contourX.data() + c.contourStart;
  const std::int32_t* ys = ws.contourY.data() + c.contourStart;
  static PattImage blocks[4];
  for (int j = 0; j < 4; ++j) {
    int cx[4], cy[4];
    for (int k = 0; k < 4; ++k) {
      const int v = c.vertex[(k + j + 2) % 4];
      cx[k] = xs[v];
      cy[k] = ys[v];
    }
    if (!samplePattern(image, ws.width, ws.height, cx, cy, blocks[j])) return -1;
  }
  return writePatternFile(blocks, filename);
}

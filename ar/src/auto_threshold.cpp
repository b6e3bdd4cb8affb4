// The automatic threshold. Once a marker is found, its own border and white cells
// give the two levels it is made of, and the next frame thresholds at their middle:
// that follows a lamp, a window or a vignette wherever the marker is, for the cost
// of a few dozen pixel reads. While no marker is seen the frame's histogram gives a
// first guess, and every other frame tries one level of a ladder around it, so a
// marker whose light the histogram misjudges (a dark corner of a bright room) is
// found within a few frames. One detection per frame, always.
#include "auto_threshold.h"

#include "small_linalg.h"
#include "workspace.h"

#include <algorithm>
#include <cmath>

using namespace ar;

namespace {

struct AutoState {
  int level = -1;     // the marker's own middle level, smoothed; -1 before a sighting
  int lastGood = -1;  // the threshold of the last frame that found a marker
  int lost = 1;       // frames in a row without one; 0 while tracking
  double mean = 0;    // the frame's mean grey at the last sighting
  int used = 100;     // the threshold of the latest detection
};

// A frame whose mean moved by more than this share since the last sighting was lit
// anew (a lamp, a door, the exposure jumping): the marker's old levels are stale.
constexpr double lightJump = 0.25;

AutoState state;

// One more frame without the marker. Only the count's parity and its place in the
// ladder's cycle matter, so a camera left pointing at a wall for years wraps round
// instead of overflowing.
void missed(AutoState& s) { s.lost = s.lost < (1 << 30) ? s.lost + 1 : 1; }

inline int grey(const ARUint8* p) { return p[0] + p[1] + p[2]; }  // 0..765

// Bilinear across the square's four corners (ideal), then into the frame.
bool readAt(const ARUint8* image, int width, int height, const ARMarkerInfo& m, double s, double t, int& value) {
  const double(*v)[2] = m.vertex;
  const double ix = (1 - s) * (1 - t) * v[0][0] + s * (1 - t) * v[1][0] + s * t * v[2][0] + (1 - s) * t * v[3][0];
  const double iy = (1 - s) * (1 - t) * v[0][1] + s * (1 - t) * v[1][1] + s * t * v[2][1] + (1 - s) * t * v[3][1];
  double ox, oy;
  arParamIdeal2Observ(arParam.dist_factor, ix, iy, &ox, &oy);
  // Exactly where the nearest pixel is inside the frame.
  if (!(ox > -0.5 && ox < width - 0.5 && oy > -0.5 && oy < height - 0.5)) return false;
  const int x = roundToInt(ox), y = roundToInt(oy);
  value = grey(image + (static_cast<std::size_t>(y) * width + x) * 4);
  return true;
}

}  // namespace

namespace ar {

FrameLight frameLight(const ARUint8* image, int width, int height) {
  int histogram[256] = {};
  for (int y = 4; y < height; y += 8) {
    const ARUint8* p = image + (static_cast<std::size_t>(y) * width + 4) * 4;
    for (int x = 4; x < width; x += 8, p += 32) ++histogram[(grey(p) * 171) >> 9];  // / 3
  }
  double total = 0;
  long long count = 0;
  for (int i = 0; i < 256; ++i) {
    total += static_cast<double>(i) * histogram[i];
    count += histogram[i];
  }
  if (count == 0) return {100, 0.0};
  // Between-class variance of a split after level i, kept where it is largest.
  double below = 0, belowSum = 0, best = -1;
  int level = 100;
  for (int i = 0; i < 255; ++i) {
    below += histogram[i];
    belowSum += static_cast<double>(i) * histogram[i];
    const double above = static_cast<double>(count) - below;
    if (below == 0 || above == 0) continue;
    const double d = belowSum / below - (total - belowSum) / above;
    const double between = below * above * d * d;
    if (between > best) {
      best = between;
      level = i;
    }
  }
  return {level, total / static_cast<double>(count)};
}

int markerLevel(const ARUint8* image, int width, int height, const ARMarkerInfo& marker) {
  // The border is the outer quarter of each side: its middle line is at 1/8 from the
  // edge. The inner half holds the pattern, whose brightest cells are the paper.
  int dark[16], light[25];
  int darkNum = 0, lightNum = 0;
  for (int i = 0; i < 4; ++i) {
    const double a = 0.2 + 0.2 * i;
    const double sides[4][2] = {{a, 0.125}, {0.875, a}, {a, 0.875}, {0.125, a}};
    for (const auto& st : sides)
      if (readAt(image, width, height, marker, st[0], st[1], dark[darkNum])) ++darkNum;
  }
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i)
      if (readAt(image, width, height, marker, 0.3 + 0.1 * i, 0.3 + 0.1 * j, light[lightNum])) ++lightNum;
  if (darkNum < 8 || lightNum < 8) return -1;
  // The median of the border, and the brightest fifth of the inside: a cell edge or
  // a speck of glare moves neither much.
  std::nth_element(dark, dark + darkNum / 2, dark + darkNum);
  std::sort(light, light + lightNum);
  int white = 0;
  const int top = std::max(1, lightNum / 5);
  for (int k = lightNum - top - 1; k < lightNum - 1; ++k) white += light[k];  // the very brightest is left out
  white /= top;
  const int black = dark[darkNum / 2];
  if (white - black < 3 * 8) return -1;  // no marker is that flat
  return (black + white) / 6;            // the middle of the two, as a per-channel level
}

int searchThreshold(int k, int frame, int lastGood) {
  // Odd frames (the first one lost among them): the histogram's level, which
  // follows a light switched or an exposure still settling. Even ones: in turn the
  // last good level (a hand or a blur passed), then a ladder around the histogram's
  // level, down first: a marker in the dark part of a frame lit from one side is
  // the usual reason the histogram's split fails.
  static const double ladder[] = {0.6, 1.35, 0.4, 0.8, 1.7, 1.15, 0.25, 2.0};
  constexpr int ladderNum = static_cast<int>(sizeof ladder / sizeof ladder[0]);
  if (k % 2 == 1) return frame;
  const int withLast = lastGood >= 0 ? 1 : 0;
  int i = (k / 2 - 1) % (ladderNum + withLast);
  if (withLast && i == 0) return lastGood;
  i -= withLast;
  return std::clamp(static_cast<int>(std::lround(frame * ladder[i])), 8, 247);
}

}  // namespace ar

extern "C" int arDetectMarkerAuto(ARUint8* dataPtr, ARMarkerInfo** marker_info, int* marker_num) {
  Workspace& ws = workspace();
  if (dataPtr == nullptr || !ws.ready) return arDetectMarker(dataPtr, 100, marker_info, marker_num);
  AutoState& s = state;
  int thresh;
  const FrameLight light = frameLight(dataPtr, ws.width, ws.height);
  const bool relit = std::fabs(light.mean - s.mean) > lightJump * s.mean;
  if (s.lost == 0 && s.level >= 0 && !relit)
    thresh = s.level;
  else if (s.lost == 0)
    thresh = light.level;
  else
    thresh = searchThreshold(s.lost, light.level, s.lastGood);
  s.used = thresh;
  const int result = arDetectMarker(dataPtr, thresh, marker_info, marker_num);
  if (result < 0) {
    missed(s);
    return result;
  }

  // The best square that carries an id in this frame (no ghosts: their pixels are
  // gone).
  const ARMarkerInfo* best = nullptr;
  for (int k = 0; k < ws.squareNum; ++k)
    if (ws.markers[k].id >= 0 && (best == nullptr || ws.markers[k].cf > best->cf)) best = &ws.markers[k];
  if (best == nullptr) {
    missed(s);
    return result;
  }
  const int mid = markerLevel(dataPtr, ws.width, ws.height, *best);
  s.lastGood = thresh;
  s.mean = light.mean;
  // Halfway to the new middle each frame: steady under noise, and settled within a
  // few frames of an exposure that drifts.
  if (mid >= 0)
    s.level = s.lost == 0 && s.level >= 0 && !relit ? (s.level + mid + 1) / 2 : mid;
  else if (s.lost > 0 || s.level < 0)
    s.level = thresh;
  s.lost = 0;
  return result;
}

extern "C" int arGetAutoThreshold(void) { return state.used; }

extern "C" void arResetAutoThreshold(void) { state = AutoState(); }

extern "C" int arGetFrameThreshold(ARUint8* dataPtr) {
  Workspace& ws = workspace();
  if (dataPtr == nullptr || !ws.ready) return -1;
  return frameLight(dataPtr, ws.width, ws.height).level;
}

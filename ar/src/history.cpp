// A square that continues a track (similar area, centroid within about 0.7 of its
// "radius") keeps the better confidence and id seen along it, so one poorly
// sampled frame does not lose the id. A tracked marker that vanishes is still
// reported, with its last geometry, for two more frames.
#include "history.h"

namespace ar {

namespace {

constexpr double minConfidence = 0.5;
constexpr int maxAge = 4;  // entries reaching this count are forgotten

bool sameTrack(const ARMarkerInfo& prev, const ARMarkerInfo& cur, double& rlen) {
  if (cur.area <= 0) return false;
  const double ratio = static_cast<double>(prev.area) / cur.area;
  if (ratio < 0.7 || ratio > 1.43) return false;
  const double dx = cur.pos[0] - prev.pos[0], dy = cur.pos[1] - prev.pos[1];
  rlen = (dx * dx + dy * dy) / cur.area;
  return rlen < 0.5;
}

// The prev.dir carried over to cur's corner numbering: the cyclic shift that best
// lays cur's corners onto prev's.
int carriedDir(const ARMarkerInfo& prev, const ARMarkerInfo& cur) {
  int best = 0;
  double dmin = 0.0;
  for (int j = 0; j < 4; ++j) {
    double d = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double dx = prev.vertex[k][0] - cur.vertex[(j + k) % 4][0];
      const double dy = prev.vertex[k][1] - cur.vertex[(j + k) % 4][1];
      d += dx * dx + dy * dy;
    }
    if (j == 0 || d < dmin) {
      dmin = d;
      best = j;
    }
  }
  return ((prev.dir - best) % 4 + 4) % 4;
}

}  // namespace

void rejectWeak(ARMarkerInfo* markers, int num) {
  for (int i = 0; i < num; ++i)
    if (markers[i].cf < minConfidence) markers[i].id = -1;
}

void inheritHistory(Workspace& ws, int num) {
  ARMarkerInfo* cur = ws.markers;

  // Inherit along tracks.
  for (int h = 0; h < ws.historyNum; ++h) {
    const ARMarkerInfo& prev = ws.history[h].marker;
    int best = -1;
    double rmin = 10.0;
    for (int i = 0; i < num; ++i) {
      double rlen;
      if (sameTrack(prev, cur[i], rlen) && rlen < rmin) {
        rmin = rlen;
        best = i;
      }
    }
    if (best >= 0 && cur[best].cf < prev.cf) {
      cur[best].cf = prev.cf;
      cur[best].id = prev.id;
      cur[best].dir = carriedDir(prev, cur[best]);
    }
  }

  rejectWeak(cur, num);
}

int recordHistory(Workspace& ws, int num) {
  ARMarkerInfo* cur = ws.markers;

  // Age, forget old entries.
  int kept = 0;
  for (int h = 0; h < ws.historyNum; ++h) {
    if (++ws.history[h].count >= maxAge) continue;
    ws.history[kept++] = ws.history[h];
  }
  ws.historyNum = kept;

  // Store: one entry per id, the last marker with that id wins.
  for (int i = 0; i < num; ++i) {
    if (cur[i].id < 0) continue;
    int h = 0;
    while (h < ws.historyNum && ws.history[h].marker.id != cur[i].id) ++h;
    if (h == ws.historyNum) {
      if (ws.historyNum == AR_PATT_NUM_MAX) continue;  // cannot happen: ids are slots
      ++ws.historyNum;
    }
    ws.history[h].marker = cur[i];
    ws.history[h].count = 1;
  }

  // Ghosts: entries that no current square continues.
  int out = num;
  for (int h = 0; h < ws.historyNum && out < AR_MARKER_OUTPUT_MAX; ++h) {
    bool seen = false;
    for (int i = 0; i < num && !seen; ++i) {
      double rlen;
      seen = sameTrack(ws.history[h].marker, cur[i], rlen);
    }
    if (seen) continue;
    cur[out] = ws.history[h].marker;
    ++out;
  }
  return out;
}

}  // namespace ar

// Working storage of the detection pipeline. Everything is sized when a calibration
// is made active, so a frame never allocates and no table can overflow.
#pragma once

#include <AR/ar.h>

#include <cstdint>
#include <vector>

namespace ar {

// The labelling bound: a frame needing more provisional labels than this is
// rejected, which keeps pathological frames cheap.
constexpr int labelMax = 32768;

// A horizontal run of dark pixels [x0, x1] of one row, with its label.
struct Run {
  std::int32_t x0;
  std::int32_t x1;
  std::int32_t label;
};

// Statistics of one label, folded into its component's root after labelling.
struct Region {
  std::int32_t area;
  std::int32_t xmin, xmax, ymin, ymax;
  std::int64_t sumX, sumY;
};

// A square candidate: region statistics, its traced contour (in the shared pool)
// and the contour indices of its four corners (vertex[4] closes the contour).
struct Candidate {
  int area;
  double pos[2];
  int xmin, xmax, ymin, ymax;
  int contourStart;
  int contourNum;
  int vertex[5];
  std::int32_t label;  // its root label: candidates are reported in label order
  double score;        // how much it looks like a marker (see candidates.cpp)
};

struct HistoryEntry {
  ARMarkerInfo marker;
  int count;
};

struct Workspace {
  int width = 0;
  int height = 0;
  bool ready = false;

  // Dark-pixel bitmap, one bit per pixel, rows of maskWords 64-bit words. The
  // outer 1-pixel frame is always 0.
  int maskWords = 0;
  std::vector<std::uint64_t> mask;

  std::vector<Run> runs;               // all rows, in raster order
  std::vector<std::int32_t> rowStart;  // runs of row y: [rowStart[y], rowStart[y + 1])

  std::int32_t parent[labelMax + 1];
  Region region[labelMax + 1];
  int labelNum = 0;

  // One contour slot per kept candidate and one spare for the square being
  // weighed: (AR_SQUARE_MAX + 1) * AR_CHAIN_MAX.
  std::vector<std::int32_t> contourX, contourY;
  std::vector<std::int32_t> traceX, traceY;  // AR_CHAIN_MAX, one trace in progress
  Candidate candidate[AR_SQUARE_MAX];
  int candidateNum = 0;

  // Results of the last detection, current squares first, then ghosts.
  ARMarkerInfo markers[AR_MARKER_OUTPUT_MAX];
  int markerNum = 0;
  int squareNum = 0;  // of those, the squares seen in this frame (no ghosts)

  // One entry per pattern id, so AR_PATT_NUM_MAX entries always suffice.
  HistoryEntry history[AR_PATT_NUM_MAX];
  int historyNum = 0;
};

Workspace& workspace();

// Sizes the buffers for frames of width x height; false when memory is short.
bool sizeWorkspace(int width, int height);

}  // namespace ar

// Stage 2: dark regions as 8-connected components of runs.
#pragma once

#include "workspace.h"

#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace ar {

// Thresholds and labels the frame into the workspace: ws.mask, ws.runs, and for
// every root label (parent[l] == l) its folded Region. Returns the number of labels,
// or -1 when the frame needs more than labelMax provisional labels.
int labelFrame(const ARUint8* image, int thresh);

// Index of the lowest set bit; v must not be 0.
inline int lowestBit(std::uint64_t v) {
#if defined(_MSC_VER)
  unsigned long i;
  _BitScanForward64(&i, v);
  return static_cast<int>(i);
#else
  return __builtin_ctzll(v);
#endif
}

// Root label of l.
inline std::int32_t findRoot(Workspace& ws, std::int32_t l) {
  while (ws.parent[l] != l) {
    ws.parent[l] = ws.parent[ws.parent[l]];
    l = ws.parent[l];
  }
  return l;
}

}  // namespace ar

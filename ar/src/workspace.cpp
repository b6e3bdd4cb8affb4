// Sizing of the detection buffers, done when a calibration becomes active.
#include "workspace.h"

#include <new>

namespace ar {

Workspace& workspace() {
  static Workspace* ws = new Workspace();  // large: keep it off static init order issues
  return *ws;
}

bool sizeWorkspace(int width, int height) {
  Workspace& ws = workspace();
  ws.ready = false;
  ws.width = 0;
  ws.height = 0;
  ws.markerNum = 0;
  ws.squareNum = 0;
  ws.candidateNum = 0;
  ws.historyNum = 0;
  // Beyond 8192 x 8192 pixels the run table alone would take gigabytes; no camera
  // the library serves comes near that.
  if (width < 3 || height < 3 || width > 65536 || height > 65536 ||
      static_cast<long long>(width) * height > 8192LL * 8192LL)
    return false;
  try {
    ws.maskWords = (width + 63) / 64;
    ws.mask.assign(static_cast<std::size_t>(ws.maskWords) * height, 0);
    // A row of W pixels holds at most (W - 1) / 2 runs of the processed
    // columns 1..W-2 (runs need a gap between them).
    const std::size_t perRow = static_cast<std::size_t>(width - 1) / 2;
    ws.runs.resize(perRow * static_cast<std::size_t>(height - 2) + 1);
    ws.rowStart.assign(static_cast<std::size_t>(height) + 1, 0);
    ws.contourX.resize(static_cast<std::size_t>(AR_SQUARE_MAX + 1) * AR_CHAIN_MAX);
    ws.contourY.resize(static_cast<std::size_t>(AR_SQUARE_MAX + 1) * AR_CHAIN_MAX);
    ws.traceX.resize(AR_CHAIN_MAX);
    ws.traceY.resize(AR_CHAIN_MAX);
  } catch (const std::bad_alloc&) {
    ws.mask.clear();
    ws.runs.clear();
    ws.rowStart.clear();
    return false;
  }
  ws.width = width;
  ws.height = height;
  ws.ready = true;
  return true;
}

}  // namespace ar

extern "C" int arInitCparam(ARParam* param) {
  arImXsize = param->xsize;
  arImYsize = param->ysize;
  arParam = *param;
  return ar::sizeWorkspace(param->xsize, param->ysize) ? 0 : -1;
}

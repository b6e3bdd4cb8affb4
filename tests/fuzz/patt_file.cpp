// The pattern reader, and the matching of a loaded pattern against the squares of a
// frame that holds a marker.
#include <AR/ar.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::MarkerScene& scene = fuzz::markerScene();
  static const bool ready = [&] {
    ARParam param;
    fuzz::goodCalibration(scene.width, scene.height, param);
    return arInitCparam(&param) == 0;
  }();
  if (!ready) fuzz::broken("calibration refused");
  const std::string path = fuzz::writeScratchFile("fuzzed.patt", data, size);
  const int id = arLoadPatt(path.c_str());
  if (id < 0) return 0;
  ARMarkerInfo* info = nullptr;
  int count = 0;
  arDetectMarker(const_cast<ARUint8*>(scene.bgra.data()), 100, &info, &count);
  for (int i = 0; i < count; ++i)
    if (info[i].id == id && !(info[i].cf >= 0.0 && info[i].cf <= 1.0)) fuzz::broken("confidence outside [0, 1]");
  arFreePatt(id);
  return 0;
}

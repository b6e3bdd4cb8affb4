// Detection (at 100 and with the automatic threshold) and pose on frames of any size
// and content: the first four bytes give
// the frame's width and height (1 to 1024 each), the rest its pixels, repeated to
// fill it.
#include <AR/ar.h>

#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const int width = 1 + ((data[0] | data[1] << 8) % 1024);
  const int height = 1 + ((data[2] | data[3] << 8) % 1024);
  data += 4;
  size -= 4;
  static bool patternLoaded = arLoadPatt(fuzz::markerScene().patternFile.c_str()) >= 0;
  if (!patternLoaded) fuzz::broken("pattern not loaded");
  ARParam param;
  fuzz::goodCalibration(width, height, param);
  if (arInitCparam(&param) != 0) return 0;
  std::vector<ARUint8> frame(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = data[i % size];
  ARMarkerInfo* info = nullptr;
  int count = 0;
  if (arDetectMarker(frame.data(), 100, &info, &count) < 0) return 0;
  double centre[2] = {0.0, 0.0}, trans[3][4], inverse[3][4];
  for (int i = 0; i < count; ++i) {
    arGetTransMat(&info[i], centre, 80.0, trans);
    if (arUtilMatInv(trans, inverse) == 0) fuzz::cameraAngles(inverse);
  }
  // The automatic threshold reads the frame at points of the squares it found and
  // carries its levels to the next frame: twice, from a fresh start.
  arResetAutoThreshold();
  for (int pass = 0; pass < 2; ++pass)
    if (arDetectMarkerAuto(frame.data(), &info, &count) < 0) break;
  return 0;
}

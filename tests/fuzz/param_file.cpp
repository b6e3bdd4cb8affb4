// The camera parameter reader, and behind it what the tool does with a calibration:
// scale it to a frame size, make it active, find squares and their poses.
#include <AR/ar.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::MarkerScene& scene = fuzz::markerScene();
  const std::string path = fuzz::writeScratchFile("camera_para.dat", data, size);
  ARParam loaded;
  if (arParamLoad(path.c_str(), 1, &loaded) < 0) return 0;
  ARParam sized;
  arParamChangeSize(&loaded, scene.width, scene.height, &sized);
  if (arInitCparam(&sized) != 0) return 0;
  ARMarkerInfo* info = nullptr;
  int count = 0;
  if (arDetectMarker(const_cast<ARUint8*>(scene.bgra.data()), 100, &info, &count) < 0) return 0;
  double centre[2] = {0.0, 0.0}, trans[3][4], inverse[3][4];
  for (int i = 0; i < count; ++i) {
    arGetTransMat(&info[i], centre, 80.0, trans);
    arGetTransMatCont(&info[i], trans, centre, 80.0, trans);
    if (arUtilMatInv(trans, inverse) == 0) fuzz::cameraAngles(inverse);
  }
  return 0;
}

#include "tracking/tracker.h"

#include <cmath>

#include "lifecycle/report_error.h"
#include "quorvel/win.h"
#include "settings/settings.h"

MarkerTracker markerTracker = {
    100,      // threshold
    nullptr,  // patternPath
    -1,       // patternId
    -1,       // markerIndex
    0,        // continuityFlag
    0.0,      // markerWidth
    {0.0, 0.0}, {}, {},
};

namespace {

// Always relative to the current directory: an installation keeps Data/ beside the
// settings file, and the tool is started from there.
constexpr char cameraParamPath[] = "./Data/camera_para.dat";

// The longer of the two messages, with a 259-character pattern path, fits.
constexpr int messageCapacity = 308;

// The library takes the file's numbers as they are; a record that no camera could
// have (a zero size or focal length, a lens scale of zero, numbers that are not
// numbers) would only ever make the marker unseen, or worse, so it is refused here.
bool describesCamera(const ARParam& p) {
  if (p.xsize <= 0 || p.ysize <= 0) return false;
  for (const auto& row : p.mat)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  for (double v : p.dist_factor)
    if (!std::isfinite(v)) return false;
  return p.mat[0][0] > 0.0 && p.mat[1][1] > 0.0 && p.dist_factor[3] > 0.0;
}

}  // namespace

int loadTracker(const char* patternPath, double markerWidth) {
  char message[messageCapacity];

  // Read into a scratch record so that a short file leaves the loaded calibration
  // as it was, whatever the library does with a partial record.
  ARParam loaded;
  if (arParamLoad(cameraParamPath, 1, &loaded) < 0 || !describesCamera(loaded)) {
    wsprintfA(message, "can not load camera parameter <%s>", cameraParamPath);
    reportError(message);
    return 0;
  }
  markerTracker.cameraParams = loaded;

  markerTracker.patternPath = patternPath;
  markerTracker.markerWidth = markerWidth;
  markerTracker.patternId = arLoadPatt(patternPath);
  if (markerTracker.patternId < 0) {
    wsprintfA(message, "can not load marker pattern <%s>", patternPath);
    reportError(message);
    return 0;
  }
  return 1;
}

int sizeTracker(int frameWidth, int frameHeight) {
  // Always from the calibration as loaded: scaling an earlier result again would
  // compound the factors over repeated camera switches.
  ARParam resized;
  arParamChangeSize(&markerTracker.cameraParams, frameWidth, frameHeight, &resized);
  return arInitCparam(&resized);
}

void resetContinuity() {
  markerTracker.continuityFlag = 0;
  // Another camera sees another light: the level learnt on the old one would only
  // delay the first sighting.
  if (markerTracker.threshold == autoThreshold) arResetAutoThreshold();
}

void chooseThreshold(int threshold) {
  markerTracker.threshold = threshold;
  if (threshold == autoThreshold) arResetAutoThreshold();
}

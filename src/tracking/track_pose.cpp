#include "tracking/track_pose.h"

#include <limits>

#include "lifecycle/report_error.h"
#include "settings/settings.h"
#include "tracking/pose_conversion.h"
#include "tracking/pose_guard.h"
#include "tracking/tracker.h"

namespace {

constexpr double minimumConfidence = 0.5;

}  // namespace

int chooseMarker(const ARMarkerInfo* markers, int count, int patternId) {
  int chosen = -1;
  for (int i = 0; i < count; ++i) {
    // Written so that a confidence that is not a number fails both tests.
    if (markers[i].id != patternId || !(markers[i].cf >= minimumConfidence)) continue;
    if (chosen < 0 || markers[i].cf > markers[chosen].cf) chosen = i;
  }
  return chosen;
}

PoseEstimate nextEstimate(int markerFound) {
  if (!markerFound) {
    markerTracker.continuityFlag = 0;
    return PoseEstimate::none;
  }
  if (markerTracker.continuityFlag) return PoseEstimate::continued;
  // Tracking from here on, however well the full estimate fits.
  markerTracker.continuityFlag = 1;
  return PoseEstimate::full;
}

void treatAsUnseen(CameraPose* pose) {
  markerTracker.markerIndex = -1;
  markerTracker.continuityFlag = 0;
  *pose = unseenPose;
}

void poseFromMarkers(ARMarkerInfo* markers, int count, CameraPose* pose) {
  MarkerTracker& t = markerTracker;
  t.markerIndex = chooseMarker(markers, count, t.patternId);

  double fitError = -1.0;
  const PoseEstimate estimate = nextEstimate(t.markerIndex >= 0);
  switch (estimate) {
    case PoseEstimate::none:
      // lastTransform stays as it was; nothing continues from it.
      *pose = unseenPose;
      return;
    case PoseEstimate::continued:
      fitError =
          arGetTransMatCont(&markers[t.markerIndex], t.lastTransform, t.markerCentre, t.markerWidth, t.lastTransform);
      break;
    case PoseEstimate::full:
      fitError = arGetTransMat(&markers[t.markerIndex], t.markerCentre, t.markerWidth, t.lastTransform);
      break;
  }
  // A pose the corners do not support, or one they cannot tell from another
  // turned far from it, would make Poser's camera jump: the marker counts as not
  // seen, and the next sighting starts afresh. Tracking locks on once a frame
  // decides, and the continued estimate then keeps to that frame's branch.
  if (judgePose(&markers[t.markerIndex], t.markerCentre, t.markerWidth, t.lastTransform, fitError,
                estimate == PoseEstimate::full) == PoseVerdict::doubtful) {
    treatAsUnseen(pose);
    return;
  }

  // A library may leave the output alone when the transform cannot be inverted; a
  // pose that is not a number then tells the caller, instead of stack leftovers.
  double inverse[3][4];
  for (auto& row : inverse)
    for (double& value : row) value = std::numeric_limits<double>::quiet_NaN();
  arUtilMatInv(t.lastTransform, inverse);
  poseFromInverse(inverse, pose);
}

int trackPose(unsigned char* image, CameraPose* pose) {
  ARMarkerInfo* markers = nullptr;
  int count = 0;
  const int detected = markerTracker.threshold == autoThreshold
                           ? arDetectMarkerAuto(image, &markers, &count)
                           : arDetectMarker(image, markerTracker.threshold, &markers, &count);
  if (detected < 0) {
    // Nothing of the tracker has changed; later ticks may run inside this box.
    reportError("arDetectMarker()");
    return 0;
  }
  poseFromMarkers(markers, count, pose);
  return 1;
}

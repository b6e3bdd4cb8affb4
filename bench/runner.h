// Shows frames to a detector, times each phase, and scores the answer.
#pragma once

#include "detector.h"
#include "scenes.h"

#include <string>
#include <vector>

namespace bench {

struct FrameRecord {
  std::string set;  // "grid", "still <name>", "clutter" (marker-free) or "among <kind>"
  FrameSpec spec;
  // Median over the repetitions, milliseconds. poseMs is 0 when nothing was found.
  double convertMs = 0, detectMs = 0, poseMs = 0;
  bool found = false;
  bool posed = false;
  int otherMarkers = 0;
  // Scores of the first repetition; NaN when there was nothing to score.
  double cornerPx = NAN;                  // mean distance of the four corners, observed pixels
  double cornerDx = NAN, cornerDy = NAN;  // mean signed corner offset
  double positionMm = NAN;
  double rangePct = NAN;  // (|t| - |t_true|) / |t_true|, signed
  double rotationDeg = NAN;
  // The estimated pose through the plain pinhole (no lens model) against where
  // the corners really are in the raw frame: what a pinhole renderer overlaid
  // on the video shows. Mean of the four corners, pixels.
  double alignPx = NAN;
  // Ours only: the true-pose errors of the pose fitted to ideal coordinates.
  double positionIdealMm = NAN, rangeIdealPct = NAN, rotationIdealDeg = NAN;
  // A plain memcpy of the grabbed frame's bytes, timed beside each frame.
  double memcpyMs = NAN;
  Pose estimate;
};

// truth: the frame's spec, or nullptr for a marker-free frame.
FrameRecord runFrame(Detector& detector, const GrabbedFrame& frame, const FrameSpec* truth, const ARParam& param,
                     bool continued, int repetitions);

// Renders a face-on upright frame, detects it and lets the detector learn its
// corner order. Throws when the detector does not find its marker there.
void learnCornerOrder(Detector& detector, const render::Image& marker, const ARParam& param);

}  // namespace bench

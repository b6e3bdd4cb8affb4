// Whether a pose estimated from a marker's four corners is one to send.
#pragma once

#include <AR/ar.h>

enum class PoseVerdict {
  // The corners fit it and no other pose: send it.
  sure,
  // Another pose, turned far from this one, fits the corners clearly better;
  // it has been written into the transform and is sent instead.
  replaced,
  // The corners do not make a square in perspective (a corner found far off),
  // or two poses turned far apart fit them about equally well: whichever is
  // sent may be the wrong one, and Poser's camera would jump. Not sent.
  doubtful,
};

// `conv` is the transform the library estimated for `marker` and `fitError` what it
// returned for it. `fresh` says it was estimated from this frame alone: a continued
// estimate has the previous frame's branch behind it, and only its fit is checked.
PoseVerdict judgePose(ARMarkerInfo* marker, const double centre[2], double width, double conv[3][4], double fitError,
                      bool fresh);

// Angle between the rotations of two transforms, degrees.
double rotationApartDeg(const double a[3][4], const double b[3][4]);

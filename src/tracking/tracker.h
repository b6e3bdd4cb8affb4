// The marker library's set-up for the camera in use: the calibration and the pattern
// loaded once, the active calibration scaled to every new frame size, and the
// continuity of the pose estimate.
#pragma once

#include <AR/ar.h>
#include <AR/param.h>

struct MarkerTracker {
  int threshold;            // handed to detection; autoThreshold lets the library choose
  const char* patternPath;  // the settings' own buffer, never a copy
  int patternId;
  int markerIndex;
  int continuityFlag;
  double markerWidth;
  double markerCentre[2];
  double lastTransform[3][4];
  ARParam cameraParams;
};

extern MarkerTracker markerTracker;

int loadTracker(const char* patternPath, double markerWidth);
int sizeTracker(int frameWidth, int frameHeight);
void resetContinuity();
// From the settings, before the first frame: 0..255, or autoThreshold.
void chooseThreshold(int threshold);

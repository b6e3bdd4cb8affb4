// Our own addition beside the classic detection: a threshold that follows the light.
#pragma once

#include <AR/ar.h>

namespace ar {

struct FrameLight {
  int level;    // B + G + R <= 3 * level is dark
  double mean;  // grey, 0..255
};

// From every eighth pixel of every eighth row: the level that best splits the
// frame's grey values into two classes (Otsu's criterion; 100 for a frame without
// two classes), and their mean.
FrameLight frameLight(const ARUint8* image, int width, int height);

// The middle between the black border and the white cells of a found square, read
// from the frame at a few points of its outline; -1 when they do not differ.
int markerLevel(const ARUint8* image, int width, int height, const ARMarkerInfo& marker);

// While the marker is lost: the threshold for the k-th frame without it (k >= 1),
// given the frame's own level and the threshold that last found it (-1: none yet).
int searchThreshold(int k, int frame, int lastGood);

}  // namespace ar

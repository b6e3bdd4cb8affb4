// From photos of the board to a camera: detection, the closed-form start, the
// refinement, a second look at every photo through the estimated lens, and the
// checks that decide whether the result can be trusted.
#pragma once

#include "camera_model.h"
#include "observations.h"
#include "refine.h"

#include <AR/param.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::calib {

// A photo as top-down B, G, R, A pixels.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// Photos are loaded when needed (twice or three times each), so that a large set
// never has to fit in memory at once. load throws std::runtime_error for a photo
// that cannot be read.
struct PhotoSet {
  std::vector<std::string> names;
  std::function<Frame(std::size_t)> load;
};

struct PhotoResult {
  std::string name;
  int markers = 0;     // board markers found
  int broken = 0;      // markers found but left out, their border not clean
  bool used = false;   // part of the final estimate
  std::string note;    // why it is not, or what is odd about it
  double tiltDeg = 0;  // the board's tilt away from face-on
  double rms = 0;      // reprojection error of its corners, pixels
  double max = 0;
};

struct Calibration {
  // Empty when the result can be written; otherwise why it cannot be trusted.
  std::string refusal;
  std::vector<std::string> warnings;
  int width = 0, height = 0;
  Camera camera;
  // One standard deviation of each value: the larger of what the corners' scatter
  // and the photos' spread (leave-one-photo-out) say.
  std::array<double, cameraValueCount> deviation{};
  std::array<double, cameraValueCount> jackknife{};
  // How far off the estimate may see a ray, median over the frame (pixels, one
  // standard deviation, from the same leave-one-photo-out fits).
  double projectionDeviation = 0;
  double rms = 0;
  std::vector<PhotoResult> photos;
  // The corners and poses the estimate rests on, one entry per used photo.
  std::vector<PhotoCorners> corners;
  std::vector<Pose> poses;
  std::vector<std::size_t> usedPhotos;

  // The file's contents. The scale s is a free choice (see withTrackerScale): 1 makes
  // the tracker's distances exact at the centre of the frame, where the lens bends
  // least; the frame's choice spreads the pinhole's miss evenly over the frame.
  ARParam param(bool scaleForWholeFrame = false) const;
};

// The fewest photos with the board in view that are accepted at all.
constexpr int minimumPhotos = 3;
// A photo counts when at least this many markers, not all in one row or column, are found.
constexpr int minimumMarkers = 4;

Calibration calibrate(const PhotoSet& photos);

}  // namespace quorvel::calib

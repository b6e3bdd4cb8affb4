// The files a scene is made from: the marker, as an image or a pattern file, the
// calibration, and the frames of an image folder. Each failure is a ConfigError
// naming the file.
#pragma once

#include <string>
#include <vector>

#include "cameras/camera_config.h"

namespace quorvel::cameras {

// A marker image (PNG, PGM or PPM, the whole printed square) or a pattern file,
// whose first block becomes the inner half of a square with a black border.
render::Image loadMarker(const std::string& path);

// The calibration file scaled to width x height the way the tool scales it.
ARParam loadCalibration(const std::string& path, int width, int height);

// A distortion-free lens of the camera's size, for scenes that need no calibration.
ARParam plainLens(int width, int height);

// The folder's PNG, PGM and PPM files in file-name order, each turned into one frame
// of the camera's format. Images of another size than the camera are refused.
std::vector<std::vector<unsigned char>> loadImageFolder(const std::string& folder, const CameraInfo& info);

}  // namespace quorvel::cameras

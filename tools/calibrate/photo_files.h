// Photos on disk: PNG, JPEG and binary PNM (PGM, PPM), read by their content.
#pragma once

#include "calibrate.h"

#include <string>
#include <vector>

namespace quorvel::calib {

// Reads one photo into top-down B, G, R, A; throws std::runtime_error naming the file.
Frame readPhoto(const std::string& path);

// The photos named on the command line: files as they are, and every file in a
// named folder whose extension is .png, .jpg, .jpeg, .pgm, .ppm or .pnm, in name
// order. Throws std::runtime_error for a name that is neither.
std::vector<std::string> listPhotos(const std::vector<std::string>& arguments);

}  // namespace quorvel::calib

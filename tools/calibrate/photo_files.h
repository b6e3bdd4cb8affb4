// Photos on disk: PNG, JPEG and netpbm (PGM, PPM), read by their content.
#pragma once

#include "calibrate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::calib {

// Reads one photo into top-down B, G, R, A; throws std::runtime_error naming the
// file for anything it cannot read, an empty or damaged image among them.
Frame readPhoto(const std::string& path);
// The same from bytes in memory; name is what the messages call them.
Frame decodePhoto(const std::string& name, const std::uint8_t* data, std::size_t size);

// The photos named on the command line: files as they are, and every file in a
// named folder whose extension is .png, .jpg, .jpeg, .pgm, .ppm or .pnm, in name
// order. Throws std::runtime_error for a name that is neither.
std::vector<std::string> listPhotos(const std::vector<std::string>& arguments);

}  // namespace quorvel::calib

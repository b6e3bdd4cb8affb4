// Our own marker designs: a black square border a quarter of the side wide,
// and an inner pattern drawn on a 16 x 16 grid.
#pragma once

#include "../common/image.h"

#include <string>
#include <vector>

namespace quorvel::tools {

std::vector<std::string> markerDesigns();

// size: the side in pixels, a multiple of 32 so that every grid cell is a
// whole number of pixels. Throws std::runtime_error for an unknown design.
Image drawMarker(const std::string& design, int size);

}  // namespace quorvel::tools

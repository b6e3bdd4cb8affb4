// Each library's own marker, as the printed black square and what it holds.
#pragma once

#include "detector.h"

#include <render.h>

#include <string>

namespace bench {
namespace render = quorvel::render;
}

namespace bench {

// ours: our quorvel marker image; aruco: id 7 of DICT_4X4_50 drawn by OpenCV;
// apriltag: id 7 of tag36h11 drawn from the family's code bits. Each image is
// the black square's outer edge and everything inside it, so that one marker
// width means the same physical square for all three.
render::Image markerImage(MarkerKind kind, const std::string& dataDir);

}  // namespace bench

// The two pixel formats a virtual camera delivers, made from a top-down B, G, R, X
// frame as the renderer draws it.
#pragma once

#include <cstdint>

#include "quorvel/machine/cameras.h"

namespace quorvel::cameras {

// Writes frameBytes(info) bytes: RGB24 rows of B, G, R padded with zeros to 4 bytes,
// bottom-up unless topDown; YUY2 top-down, Y0 U Y1 V per pair of pixels, BT.601 with
// studio range (Y 16 to 235), U and V from the pair's average colour.
void toCameraFormat(const CameraInfo& info, const std::uint8_t* bgra, unsigned char* out);

}  // namespace quorvel::cameras

// Separable Gaussian blur of a planar float image.
#pragma once

#include <vector>

namespace quorvel::render {

// Blurs each of `planes` planes of width x height floats in place (edges clamped).
void gaussianBlur(std::vector<float>& data, int width, int height, int planes, double sigma);

// Pixels of margin the blur needs around what it must get right.
int blurRadius(double sigma);

}  // namespace quorvel::render

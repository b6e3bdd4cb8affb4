// Marker patterns as the marker library stores them: 16 x 16 samples in
// blue, green, red planes, four orientation blocks per file.
#pragma once

#include "image.h"

#include <array>
#include <cstdint>
#include <string>

namespace quorvel::tools {

constexpr int pattSize = 16;

// One orientation: value[plane][row][column], planes blue, green, red.
struct PatternBlock {
  std::array<std::array<std::array<std::uint8_t, pattSize>, pattSize>, 3> value{};
  bool operator==(const PatternBlock&) const = default;
};

// Block h is block 0 turned counter-clockwise by h quarter turns.
using PatternFile = std::array<PatternBlock, 4>;

// Samples the inner half of a marker image the way the detector samples a
// frontal, upright marker whose outer dark pixels are the image's corners:
// the same sample grid (16, 32 or 64 per side, from the side length), the
// same truncation to whole pixels, the same integer averaging per cell.
PatternBlock samplePattern(const Image& marker);

PatternBlock rotateCcw(const PatternBlock& block);
PatternFile orientations(const PatternBlock& upright);

// The file text: "%4d" per value, 16 to a line, a blank line after each block.
std::string formatPatternFile(const PatternFile& pattern);
void writePatternFile(const std::string& path, const PatternFile& pattern);

// Reads the 3072 whitespace-separated values back; extra text after them is
// ignored, as the detector's loader does. Throws std::runtime_error otherwise.
PatternFile readPatternFile(const std::string& path);

// Normalised correlation of two blocks over all planes, in [-1, 1], as the
// detector scores a match (values inverted, mean removed). A flat block gives 0.
double patternCorrelation(const PatternBlock& a, const PatternBlock& b);

}  // namespace quorvel::tools

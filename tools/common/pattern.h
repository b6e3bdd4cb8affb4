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
// Left and right swapped: the marker printed mirrored, or seen through glass.
PatternBlock mirrorBlock(const PatternBlock& block);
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

// How easily the detector could take the marker for something it is not: the
// best correlation with itself of each of its other three turns (a wrong
// orientation) and of its mirror image in any turn (a mirrored print accepted
// as the marker). The detector accepts a match of 0.5, and a real view of a
// pattern scores a little below the pattern's own correlation, rarely above.
struct Ambiguity {
  double turn = 0;
  double mirror = 0;
  double worst() const { return turn > mirror ? turn : mirror; }
};
Ambiguity patternAmbiguity(const PatternBlock& upright);

// Above this the marker tools warn: a view scores within about 0.1 of the
// pattern's own correlation on sharp frames (noise and resampling add or take
// that much), so this keeps a mirrored print or a wrong turn below the
// detector's 0.5 on any frame where the right match still clears it.
constexpr double ambiguityLimit = 0.4;

}  // namespace quorvel::tools

// The loaded patterns, normalised for matching, and the shared pattern-file writer.
#pragma once

#include <AR/ar.h>

#include <cstdint>

namespace ar {

constexpr int pattPixels = AR_PATT_SIZE_X * AR_PATT_SIZE_Y;
constexpr int pattValues = pattPixels * 3;

enum SlotState { slotEmpty = 0, slotActive = 1, slotInactive = 2 };

// One pattern, four orientations. Values are inverted (255 - v) and have the colour
// mean removed, interleaved as (y * 16 + x) * 3 + c; the grey form removes the same
// colour mean.
// 16-bit values (file values are 0..255 in practice) so the correlation runs as
// packed multiply-adds; loading refuses values that would not fit.
struct PatternSlot {
  int state = slotEmpty;
  std::int16_t colour[4][pattValues];
  std::int16_t grey[4][pattPixels];
  double colourPow[4];
  double greyPow[4];
};

struct PatternStore {
  int count = 0;
  PatternSlot slot[AR_PATT_NUM_MAX];
};

PatternStore& patternStore();

// Sampled pattern, upright: [y][x][B, G, R].
using PattImage = ARUint8[AR_PATT_SIZE_Y][AR_PATT_SIZE_X][3];

// Writes the four orientation blocks in the text layout of pattern files.
int writePatternFile(const PattImage blocks[4], const char* filename);

struct PattMatch {
  int id;
  int dir;
  double cf;
};

// Best slot and orientation for a sampled patch, by normalised correlation.
PattMatch matchPattern(const PattImage& patch);

}  // namespace ar

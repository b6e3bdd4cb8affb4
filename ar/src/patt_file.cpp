// Pattern files: 4 orientations x B, G, R planes x 16 x 16 integers as text.
#include "patt_store.h"

#include <cmath>
#include <cstdio>

namespace ar {

// Each text line holds one row of one plane, and a blank line ends each orientation. Values are at
// most 255, three digits, so the width of 4 always leaves a space that lets arLoadPatt tell
// neighbours apart.
int writePatternFile(const PattImage blocks[4], const char* filename) {
  if (filename == nullptr) return -1;
  std::FILE* fp = std::fopen(filename, "w");
  if (fp == nullptr) return -1;
  bool ok = true;
  for (int h = 0; h < 4 && ok; ++h) {
    for (int c = 0; c < 3; ++c) {
      for (int y = 0; y < AR_PATT_SIZE_Y; ++y) {
        for (int x = 0; x < AR_PATT_SIZE_X; ++x)
          if (std::fprintf(fp, "%4d", blocks[h][y][x][c]) < 0) ok = false;
        if (std::fputc('\n', fp) == EOF) ok = false;
      }
    }
    if (std::fputc('\n', fp) == EOF) ok = false;
  }
  if (std::fclose(fp) != 0) ok = false;
  return ok ? 0 : -1;
}

}  // namespace ar

using namespace ar;

namespace {

bool validSlot(int n) { return n >= 0 && n < AR_PATT_NUM_MAX; }

// Normalises the raw file values of one slot for matching: inverted (255 - v), with
// the colour mean removed; the grey form deliberately shares the colour mean.
void normalise(const int raw[4][pattValues], PatternSlot& slot) {
  for (int h = 0; h < 4; ++h) {
    int sum = 0;
    for (int i = 0; i < pattValues; ++i) sum += 255 - raw[h][i];
    // Integer division drops the fraction, so a sum of 1000 over 768 values gives a mean of 1.
    // matchPattern's helpers round their patch mean the same way.
    const int mean = sum / pattValues;
    double power = 0.0;
    for (int i = 0; i < pattValues; ++i) {
      // Loading limits raw values to -1024..1024, so the inverted ones span -769..1279 and differ
      // from their mean by at most 2048, well within 16 bits.
      slot.colour[h][i] = static_cast<std::int16_t>(255 - raw[h][i] - mean);
      power += static_cast<double>(slot.colour[h][i]) * slot.colour[h][i];
    }
    slot.colourPow[h] = power == 0.0 ? 0.0000001 : std::sqrt(power);

    power = 0.0;
    for (int i = 0; i < pattPixels; ++i) {
      // Raw values 10, 20, 30 invert to 245 + 235 + 225 = 705, a grey of 235 before the mean is
      // taken off.
      const int inv = (255 - raw[h][3 * i]) + (255 - raw[h][3 * i + 1]) + (255 - raw[h][3 * i + 2]);
      slot.grey[h][i] = static_cast<std::int16_t>(inv / 3 - mean);
      power += static_cast<double>(slot.grey[h][i]) * slot.grey[h][i];
    }
    slot.greyPow[h] = power == 0.0 ? 0.0000001 : std::sqrt(power);
  }
}

}  // namespace

// Returns the lowest empty slot's index, which is the number the other pattern calls take, or -1.
// The store is changed only after the whole file has been read, so a failed load leaves it as it
// was.
extern "C" int arLoadPatt(const char* filename) {
  PatternStore& store = patternStore();
  int free = -1;
  for (int i = 0; i < AR_PATT_NUM_MAX; ++i) {
    if (store.slot[i].state == slotEmpty) {
      free = i;
      break;
    }
  }
  if (free < 0 || filename == nullptr) return -1;

  std::FILE* fp = std::fopen(filename, "r");
  if (fp == nullptr) return -1;

  // File order is orientation, plane, row, column; the store interleaves planes.
  static int raw[4][pattValues];
  bool ok = true;
  for (int h = 0; h < 4 && ok; ++h)
    for (int c = 0; c < 3 && ok; ++c)
      for (int y = 0; y < AR_PATT_SIZE_Y && ok; ++y)
        for (int x = 0; x < AR_PATT_SIZE_X && ok; ++x) {
          int v;
          // Values far outside 0..255 would overflow the packed correlation.
          if (std::fscanf(fp, "%d", &v) != 1 || v < -1024 || v > 1024)
            ok = false;
          else
            raw[h][(y * AR_PATT_SIZE_X + x) * 3 + c] = v;
        }
  std::fclose(fp);
  if (!ok) return -1;

  PatternSlot& slot = store.slot[free];
  normalise(raw, slot);
  slot.state = slotActive;
  ++store.count;
  return free;
}

// Only the state changes; the old values stay until arLoadPatt reuses the slot. Active and
// inactive slots can both be freed, and success returns 1, not 0.
extern "C" int arFreePatt(int patt_no) {
  PatternStore& store = patternStore();
  if (!validSlot(patt_no) || store.slot[patt_no].state == slotEmpty) return -1;
  store.slot[patt_no].state = slotEmpty;
  --store.count;
  return 1;
}

extern "C" int arActivatePatt(int patt_no) {
  PatternStore& store = patternStore();
  if (!validSlot(patt_no) || store.slot[patt_no].state == slotEmpty) return -1;
  store.slot[patt_no].state = slotActive;
  return 1;
}

// Matching skips an inactive slot, but it still counts as loaded: arLoadPatt will not reuse it,
// and arActivatePatt brings it back without reading the file again.
extern "C" int arDeactivatePatt(int patt_no) {
  PatternStore& store = patternStore();
  if (!validSlot(patt_no) || store.slot[patt_no].state == slotEmpty) return -1;
  store.slot[patt_no].state = slotInactive;
  return 1;
}

extern "C" int arSavePattFromImage(const ARUint8 pattern[AR_PATT_SIZE_Y][AR_PATT_SIZE_X][3], const char* filename) {
  if (pattern == nullptr) return -1;
  // Block h is the upright pattern turned counter-clockwise h quarter turns: the
  // top-right value moves to the top-left each turn.
  static PattImage blocks[4];
  constexpr int n = AR_PATT_SIZE_X;
  static_assert(AR_PATT_SIZE_X == AR_PATT_SIZE_Y, "rotation needs a square pattern");
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      for (int c = 0; c < 3; ++c) blocks[0][y][x][c] = pattern[y][x][c];
  // Each block is turned from the one before, so block 0 must be filled first and h must ascend.
  // With n = 16, blocks[1][0][0] comes from blocks[0][0][15], and blocks[1][15][0] from
  // blocks[0][0][0].
  for (int h = 1; h < 4; ++h)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c) blocks[h][y][x][c] = blocks[h - 1][x][n - 1 - y][c];
  return writePatternFile(blocks, filename);
}

// Storage and matching of loaded patterns.
#include "patt_store.h"

#include <cmath>
#include <utility>

namespace ar {

PatternStore& patternStore() {
  static PatternStore store;
  return store;
}

namespace {

// The patch is inverted like the stored patterns, so dark ink carries the signal,
// and its mean is removed: the score is the cosine of the two mean-free vectors,
// blind to exposure and contrast.
// Dot product of two 16-bit vectors; each product fits 32 bits, and so does the sum
// of 768 of them.
int dot16(const std::int16_t* a, const std::int16_t* b, int n) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += static_cast<int>(a[i]) * static_cast<int>(b[i]);
  return s;
}

// The best active slot and orientation for a mean-removed input, by cosine
// similarity. The running best starts at 0 and only a strictly greater score
// replaces it, so ties go to the earliest slot and orientation.
template <int n, typename SlotValues>
PattMatch bestMatch(const std::int16_t (&input)[n], long long power, const PatternStore& store, SlotValues valuesOf) {
  if (power == 0) return {0, 0, -1.0};
  const double dataPow = std::sqrt(static_cast<double>(power));

  PattMatch best{-1, -1, 0.0};
  for (int s = 0; s < AR_PATT_NUM_MAX; ++s) {
    const PatternSlot& slot = store.slot[s];
    if (slot.state != slotActive) continue;
    for (int j = 0; j < 4; ++j) {
      const auto [values, pow] = valuesOf(slot, j);
      const double score = static_cast<double>(dot16(input, values, n)) / pow / dataPow;
      if (score > best.cf) best = {s, j, score};
    }
  }
  return best;
}

// Both forms take their mean over all 768 inverted colour values.
int invertedMean(const PattImage& patch) {
  int sum = 0;
  const ARUint8* p = &patch[0][0][0];
  for (int i = 0; i < pattValues; ++i) sum += 255 - p[i];
  return sum / pattValues;
}

PattMatch matchColour(const PattImage& patch, const PatternStore& store) {
  std::int16_t input[pattValues];
  const ARUint8* p = &patch[0][0][0];
  const int ave = invertedMean(patch);
  long long power = 0;
  for (int i = 0; i < pattValues; ++i) {
    input[i] = static_cast<std::int16_t>(255 - p[i] - ave);
    power += static_cast<long long>(input[i]) * input[i];
  }
  return bestMatch(input, power, store, [](const PatternSlot& slot, int j) {
    return std::pair{slot.colour[j], slot.colourPow[j]};
  });
}

PattMatch matchGrey(const PattImage& patch, const PatternStore& store) {
  std::int16_t grey[pattPixels];
  const ARUint8* p = &patch[0][0][0];
  const int ave = invertedMean(patch);
  long long power = 0;
  for (int i = 0; i < pattPixels; ++i) {
    const int v = (255 - p[3 * i]) + (255 - p[3 * i + 1]) + (255 - p[3 * i + 2]);
    grey[i] = static_cast<std::int16_t>(v / 3 - ave);
    power += static_cast<long long>(grey[i]) * grey[i];
  }
  return bestMatch(grey, power, store, [](const PatternSlot& slot, int j) {
    return std::pair{slot.grey[j], slot.greyPow[j]};
  });
}

}  // namespace

PattMatch matchPattern(const PattImage& patch) {
  const PatternStore& store = patternStore();
  if (arTemplateMatchingMode == AR_TEMPLATE_MATCHING_BW) return matchGrey(patch, store);
  return matchColour(patch, store);
}

}  // namespace ar

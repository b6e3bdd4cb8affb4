// Storage and matching of loaded patterns.
#include "patt_store.h"

#include <cmath>

namespace ar {

PatternStore &patternStore()
{
    static PatternStore store;
    return store;
}

namespace {

// The patch is inverted like the stored patterns, so dark ink carries the signal,
// and its mean is removed: the score is the cosine of the two mean-free vectors,
// blind to exposure and contrast.
PattMatch matchColour(const PattImage &patch, const PatternStore &store)
{
    int input[pattValues];
    int sum = 0;
    const ARUint8 *p = &patch[0][0][0];
    for (int i = 0; i < pattValues; ++i) {
        input[i] = 255 - p[i];
        sum += input[i];
    }
    const int ave = sum / pattValues;
    long long power = 0;
    for (int i = 0; i < pattValues; ++i) {
        input[i] -= ave;
        power += static_cast<long long>(input[i]) * input[i];
    }
    if (power == 0) return {0, 0, -1.0};
    const double dataPow = std::sqrt(static_cast<double>(power));

    PattMatch best{-1, -1, 0.0};
    for (int s = 0; s < AR_PATT_NUM_MAX; ++s) {
        const PatternSlot &slot = store.slot[s];
        if (slot.state != slotActive) continue;
        for (int j = 0; j < 4; ++j) {
            long long dot = 0;
            const int *pat = slot.colour[j];
            for (int i = 0; i < pattValues; ++i) dot += static_cast<long long>(input[i]) * pat[i];
            const double score = static_cast<double>(dot) / slot.colourPow[j] / dataPow;
            if (score > best.cf) best = {s, j, score};
        }
    }
    return best;
}

PattMatch matchGrey(const PattImage &patch, const PatternStore &store)
{
    int grey[pattPixels];
    int sum = 0;
    const ARUint8 *p = &patch[0][0][0];
    for (int i = 0; i < pattPixels; ++i) {
        const int v = (255 - p[3 * i]) + (255 - p[3 * i + 1]) + (255 - p[3 * i + 2]);
        sum += v;
        grey[i] = v / 3;
    }
    const int ave = sum / pattValues;
    long long power = 0;
    for (int i = 0; i < pattPixels; ++i) {
        grey[i] -= ave;
        power += static_cast<long long>(grey[i]) * grey[i];
    }
    if (power == 0) return {0, 0, -1.0};
    const double dataPow = std::sqrt(static_cast<double>(power));

    PattMatch best{-1, -1, 0.0};
    for (int s = 0; s < AR_PATT_NUM_MAX; ++s) {
        const PatternSlot &slot = store.slot[s];
        if (slot.state != slotActive) continue;
        for (int j = 0; j < 4; ++j) {
            long long dot = 0;
            const int *pat = slot.grey[j];
            for (int i = 0; i < pattPixels; ++i) dot += static_cast<long long>(grey[i]) * pat[i];
            const double score = static_cast<double>(dot) / slot.greyPow[j] / dataPow;
            if (score > best.cf) best = {s, j, score};
        }
    }
    return best;
}

} // namespace

PattMatch matchPattern(const PattImage &patch)
{
    const PatternStore &store = patternStore();
    if (arTemplateMatchingMode == AR_TEMPLATE_MATCHING_BW) return matchGrey(patch, store);
    return matchColour(patch, store);
}

} // namespace ar

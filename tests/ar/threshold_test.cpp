// The threshold stage against the plain per-pixel rule.
#include "../../ar/src/threshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Feeds seeded random rows of four-byte pixels to ar::thresholdRow and recomputes each answer the
// slow way. A pixel's bit, bit x & 63 of word x >> 6, must be set exactly when its first three
// bytes sum to at most 3 * thresh, so at thresh 100 a sum of 300 is dark and 301 is not. The
// return value must tell whether the row held a dark pixel.
TEST(Threshold, BitmapMatchesTheChannelSumRule) {
  // Channel values around each threshold, widths around the 16- and 64-pixel
  // blocks, and thresholds at the ends of the range.
  std::mt19937 rng(7);
  for (int width : {1, 15, 16, 17, 63, 64, 65, 130, 640, 1283})
    for (int thresh : {-5, 0, 1, 100, 170, 254, 255, 300})
      for (int spread : {3, 40, 255}) {
        std::uniform_int_distribution<int> near(-spread, spread), coin(0, 9);
        std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < 4; ++c) {
            // Bright channels start at thresh + spread, so before clamping they never fall below
            // thresh; one in ten straddles it.
            const int base = coin(rng) == 0 ? thresh : thresh + spread;  // mostly bright
            row[x * 4 + c] = static_cast<unsigned char>(std::clamp(base + near(rng), 0, 255));
          }
        // Starting from all ones exposes bits the call fails to clear, including bits 65 to 127 at
        // width 65.
        std::vector<std::uint64_t> mask((width + 63) / 64, ~std::uint64_t{0});
        const bool any = ar::thresholdRow(row.data(), width, thresh, mask.data());
        bool anyDark = false;
        for (int x = 0; x < width; ++x) {
          const int sum = row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2];
          const bool bit = (mask[x >> 6] >> (x & 63)) & 1u;
          ASSERT_EQ(bit, sum <= 3 * thresh) << "width " << width << " thresh " << thresh << " x " << x;
          anyDark = anyDark || bit;
        }
        ASSERT_EQ(any, anyDark);
        for (int x = width; x < static_cast<int>(mask.size()) * 64; ++x)
          ASSERT_FALSE((mask[x >> 6] >> (x & 63)) & 1u) << "past the row end";
      }
}

}  // namespace

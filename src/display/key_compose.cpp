#include "display/key_compose.h"

void fillKeyScale(const KeyFrame& frame, int viewWidth, int viewHeight, KeyScale scale) {
  const long long stride = (static_cast<long long>(frame.width) * 3 + 3) & ~3LL;
  for (int x = 0; x < viewWidth; ++x)
    scale.columns[x] = static_cast<int>(static_cast<long long>(x) * frame.width / viewWidth * 3);
  // The frame's first row in memory is the bottom of the picture.
  for (int y = 0; y < viewHeight; ++y)
    scale.rows[y] =
        static_cast<int>((frame.height - 1 - static_cast<long long>(y) * frame.height / viewHeight) * stride);
}

namespace {

// The key's range per channel, so a pixel is tested with three unsigned compares.
struct KeyRange {
  DWORD low[3], span[3];
  explicit KeyRange(DWORD key) {
    for (int c = 0; c < 3; ++c) {
      const int k = static_cast<int>((key >> (8 * c)) & 0xFF);
      const int lo = k - keyTolerance < 0 ? 0 : k - keyTolerance;
      const int hi = k + keyTolerance > 255 ? 255 : k + keyTolerance;
      low[c] = static_cast<DWORD>(lo);
      span[c] = static_cast<DWORD>(hi - lo);
    }
  }
  bool holds(DWORD p) const {
    return ((p & 0xFF) - low[0]) <= span[0] && (((p >> 8) & 0xFF) - low[1]) <= span[1] &&
           (((p >> 16) & 0xFF) - low[2]) <= span[2];
  }
};

}  // namespace

void composeKeyed(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, DWORD* out, int viewWidth,
                  int viewHeight, DWORD key) {
  const KeyRange range(key);
  for (int y = 0; y < viewHeight; ++y) {
    const BYTE* row = frame.pixels + scale.rows[y];
    const DWORD* seen = under + static_cast<long long>(y) * viewWidth;
    DWORD* shown = out + static_cast<long long>(y) * viewWidth;
    for (int x = 0; x < viewWidth; ++x) {
      if (!range.holds(seen[x])) {
        shown[x] = 0;
        continue;
      }
      const BYTE* p = row + scale.columns[x];  // blue, green, red
      shown[x] = 0xFF000000u | (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
    }
  }
}

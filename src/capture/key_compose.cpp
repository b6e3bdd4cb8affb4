/*
 * Builds the keyed picture one view pixel at a time. fillKeyScale turns view columns and rows into
 * byte offsets in the bottom-up 24-bit frame; composeKeyed then reads camera pixels through them
 * wherever the screen copy holds the key.
 */
#include "capture/key_compose.h"

void fillKeyScale(const KeyFrame& frame, int viewWidth, int viewHeight, KeyScale scale) {
  // Rows are padded to four bytes: width 638 gives 1914, rounded up to 1916.
  const long long stride = (static_cast<long long>(frame.width) * 3 + 3) & ~3LL;
  // Dividing before the times 3 keeps offsets on whole pixels.
  for (int x = 0; x < viewWidth; ++x)
    scale.columns[x] = static_cast<int>(static_cast<long long>(x) * frame.width / viewWidth * 3);
  // The frame's first row in memory is the bottom of the picture.
  for (int y = 0; y < viewHeight; ++y)
    scale.rows[y] =
        static_cast<int>((frame.height - 1 - static_cast<long long>(y) * frame.height / viewHeight) * stride);
}

void composeKeyed(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, DWORD* out, int viewWidth,
                  int viewHeight, DWORD key) {
  for (int y = 0; y < viewHeight; ++y) {
    const BYTE* row = frame.pixels + scale.rows[y];
    const DWORD* seen = under + static_cast<long long>(y) * viewWidth;
    DWORD* shown = out + static_cast<long long>(y) * viewWidth;
    for (int x = 0; x < viewWidth; ++x) {
      if (!isKeyPixel(seen[x], key)) {
        // Alpha 0 as well as black, where camera pixels get alpha 0xFF.
        shown[x] = 0;
        continue;
      }
      const BYTE* p = row + scale.columns[x];  // blue, green, red
      shown[x] = 0xFF000000u | (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[0];
    }
  }
}

// Device contexts and bitmaps, looked up by handle like windows: a handle that has
// gone fails a call instead of crashing it.
#pragma once

#include <cstdint>
#include <vector>

#include "quorvel/posix/winuser.h"

namespace quorvel::gdi {

struct Bitmap {
  int width = 0, height = 0;
  bool topDown = false;
  std::vector<std::uint32_t> pixels;  // in memory order, as the caller's `bits` sees them
  std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(topDown ? y : height - 1 - y) * width; }
};

// The bitmap selected into a memory DC, or null for any other DC (or none).
Bitmap* selectedBitmap(HDC dc);

}  // namespace quorvel::gdi

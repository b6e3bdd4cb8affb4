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

// The window of a window DC (GetDC(window)), or null for any other DC (or none).
HWND windowOfDc(HDC dc);

// A call the scenario's faults make fail, its error set: the layer's calls ask first.
bool failIfInjected(const char* call);

}  // namespace quorvel::gdi

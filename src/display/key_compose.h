// The software colour key's one piece of arithmetic: from the latest camera frame and
// what the screen shows under the video window, the picture a layered window shows.
// The camera picture wherever the screen has the key colour (give or take
// `keyTolerance` per channel, so the antialiased rim of Poser's figure does not turn
// into a fringe of the key), fully transparent everywhere else.
#pragma once

#include <vector>

#include "quorvel/win.h"

constexpr int keyTolerance = 32;

// The grabber's frame: bottom-up 24-bit rows, each padded to 4 bytes.
struct KeyFrame {
  const BYTE* pixels;
  int width;
  int height;
};

// Which frame pixel lands on each pixel of the video window: the frame is stretched to
// fill it, as the classic path's renderer stretches it. Sized `viewWidth` and `viewHeight`.
struct KeyScale {
  int* columns;  // byte offset of the frame column for each view column
  int* rows;     // byte offset of the frame row for each view row
};

// 1 when the pixel (0x00RRGGBB, as a 32-bit DIB holds it) is the key, 0xRRGGBB.
inline int isKeyPixel(DWORD pixel, DWORD key) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((key >> shift) & 0xFF);
    if (a - b > keyTolerance || b - a > keyTolerance) return 0;
  }
  return 1;
}

void fillKeyScale(const KeyFrame& frame, int viewWidth, int viewHeight, KeyScale scale);

// `under` and `out` are top-down 32-bit rows of `viewWidth` pixels; `out` is
// premultiplied, so a camera pixel gets alpha 255 and every other pixel is 0. A row at
// a time, with the widest SIMD form the processor has (keyComposeForm).
void composeKeyed(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, DWORD* out, int viewWidth,
                  int viewHeight, DWORD key);

// What composeKeyedOnCopy keeps of one screen copy between compositions: the runs of
// pixels in each row that are the key. Only composeKeyedOnCopy reads or writes them.
struct KeySpans {
  enum State { none, seenOnce, made, tooMany };
  State state = none;
  const DWORD* under = nullptr;
  unsigned long long copy = 0;
  int width = 0, height = 0;
  DWORD key = 0;
  std::vector<int> runs;      // start and end of each run, row after row
  std::vector<int> rowStart;  // row y's runs are runs [rowStart[y], rowStart[y + 1])
};

// The same picture as composeKeyed, for a screen copy that may outlast several camera
// frames. `copy` names what `under` holds: the caller gives every screen copy, and
// every new buffer, a number it never gave before. The second composition on one copy
// finds the key's runs in it; from then on, while the copy, its size and the key stay,
// only the camera pixels that show through are converted, the rest cleared, and the
// copy is not read again.
void composeKeyedOnCopy(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, unsigned long long copy,
                        KeySpans& spans, DWORD* out, int viewWidth, int viewHeight, DWORD key);

// The widest form composeKeyed may take: 2 eight pixels a step with AVX2, 1 four with
// SSSE3's byte shuffle, 0 four with SSE2 alone; by default the widest this
// processor runs. Returns the form before. For the tests and the benchmark, which run
// every form the processor has.
int keyComposeForm(int widest);

// The picture size in bytes from which the composition writes it with streaming
// stores, past the caches; by default where the picture and the screen copy together
// are larger than the processor's last-level cache. Returns the size before. For the
// tests and the benchmark, which take both ways on any processor.
long long keyComposeStreamedFrom(long long bytes);

// The same picture one pixel at a time: the plain form the fast one must match byte
// for byte, kept for the tests and the benchmark.
void composeKeyedByPixel(const KeyFrame& frame, const KeyScale& scale, const DWORD* under, DWORD* out, int viewWidth,
                         int viewHeight, DWORD key);

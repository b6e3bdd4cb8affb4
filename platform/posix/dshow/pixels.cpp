#include "dshow/pixels.h"

#include <algorithm>
#include <cstring>

namespace quorvel::dshow {
namespace {

unsigned char clamp8(int value) { return static_cast<unsigned char>(std::clamp(value, 0, 255)); }

// One pixel of BT.601 studio-range YCbCr (Y 16..235, Cb and Cr 16..240 around 128) in
// 8.8 fixed point, the usual integer form of the conversion matrix.
void toBgr(int y, int u, int v, unsigned char* bgr) {
  const int c = 298 * (y - 16) + 128;
  const int d = u - 128;
  const int e = v - 128;
  bgr[0] = clamp8((c + 516 * d) >> 8);
  bgr[1] = clamp8((c - 100 * d - 208 * e) >> 8);
  bgr[2] = clamp8((c + 409 * e) >> 8);
}

}  // namespace

void yuy2ToBottomUpRgb24(const unsigned char* yuy2, int width, int height, unsigned char* rgb) {
  const std::size_t inStride = yuy2Stride(width);
  const std::size_t outStride = rgb24Stride(width);
  for (int row = 0; row < height; ++row) {
    const unsigned char* in = yuy2 + static_cast<std::size_t>(row) * inStride;
    unsigned char* out = rgb + static_cast<std::size_t>(height - 1 - row) * outStride;
    for (int x = 0; x + 1 < width; x += 2, in += 4, out += 6) {
      toBgr(in[0], in[1], in[3], out);
      toBgr(in[2], in[1], in[3], out + 3);
    }
    // The padding at the end of a row is part of the frame; keep it defined.
    std::memset(rgb + static_cast<std::size_t>(height - 1 - row) * outStride + 3 * static_cast<std::size_t>(width), 0,
                outStride - 3 * static_cast<std::size_t>(width));
  }
}

void flipRgb24Rows(const unsigned char* in, int width, int height, unsigned char* out) {
  const std::size_t stride = rgb24Stride(width);
  for (int row = 0; row < height; ++row)
    std::memcpy(out + static_cast<std::size_t>(height - 1 - row) * stride, in + static_cast<std::size_t>(row) * stride,
                stride);
}

}  // namespace quorvel::dshow

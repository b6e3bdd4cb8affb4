/*
 * Converts a top-down BGRA picture into the byte layout a camera delivers, either padded 24-bit
 * rows or YUY2. toCameraFormat picks the converter by format. The output buffer must hold
 * frameBytes(info) bytes, a size from which toRgb24 also derives its row stride.
 */
#include "cameras/pixel_formats.h"

#include <cmath>
#include <cstring>

namespace quorvel::cameras {
namespace {

unsigned char clampByte(double v) {
  const long n = std::lround(v);
  return static_cast<unsigned char>(n < 0 ? 0 : n > 255 ? 255 : n);
}

void toRgb24(const CameraInfo& info, const std::uint8_t* bgra, unsigned char* out) {
  const std::size_t stride = frameBytes(info) / static_cast<std::size_t>(info.height);
  for (int y = 0; y < info.height; ++y) {
    const std::uint8_t* src = bgra + static_cast<std::size_t>(y) * info.width * 4;
    // Unless topDown is set, the picture's first row lands last in the buffer.
    const int row = info.topDown ? y : info.height - 1 - y;
    unsigned char* dst = out + static_cast<std::size_t>(row) * stride;
    for (int x = 0; x < info.width; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
    // Clears the row padding: at width 5 a row has 15 colour bytes in a stride of 16, and the last
    // byte would otherwise keep its old contents.
    std::memset(dst + 3 * static_cast<std::size_t>(info.width), 0, stride - 3 * static_cast<std::size_t>(info.width));
  }
}

// BT.601 on 8-bit R, G, B: Y in 16..235, U and V in 16..240 around 128.
double luma(double r, double g, double b) { return 16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0; }
// The weights sum to zero, so a grey gives 128 whatever its brightness; pure blue gives 128 + 112
// = 240.
double blueDiff(double r, double g, double b) { return 128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0; }
double redDiff(double r, double g, double b) { return 128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0; }

void toYuy2(const CameraInfo& info, const std::uint8_t* bgra, unsigned char* out) {
  for (int y = 0; y < info.height; ++y) {
    const std::uint8_t* src = bgra + static_cast<std::size_t>(y) * info.width * 4;
    unsigned char* dst = out + static_cast<std::size_t>(y) * info.width * 2;
    for (int x = 0; x + 1 < info.width; x += 2) {
      const std::uint8_t* p = src + 4 * x;
      const double b0 = p[0], g0 = p[1], r0 = p[2], b1 = p[4], g1 = p[5], r1 = p[6];
      // Two pixels share one U and one V, so those come from the averaged colour while each pixel
      // keeps its own Y.
      const double r = (r0 + r1) / 2, g = (g0 + g1) / 2, b = (b0 + b1) / 2;
      dst[2 * x] = clampByte(luma(r0, g0, b0));
      dst[2 * x + 1] = clampByte(blueDiff(r, g, b));
      dst[2 * x + 2] = clampByte(luma(r1, g1, b1));
      dst[2 * x + 3] = clampByte(redDiff(r, g, b));
    }
  }
}

}  // namespace

std::size_t frameBytes(const CameraInfo& info) {
  if (info.width <= 0 || info.height <= 0) return 0;
  const std::size_t w = static_cast<std::size_t>(info.width), h = static_cast<std::size_t>(info.height);
  if (info.format == PixelFormat::yuy2) return w * 2 * h;
  // Rounds a row up to a multiple of 4: width 5 gives (15 + 3) & ~3 = 16, while width 640 stays at
  // 1920.
  return ((w * 3 + 3) & ~static_cast<std::size_t>(3)) * h;
}

void toCameraFormat(const CameraInfo& info, const std::uint8_t* bgra, unsigned char* out) {
  if (info.format == PixelFormat::yuy2)
    toYuy2(info, bgra, out);
  else
    toRgb24(info, bgra, out);
}

}  // namespace quorvel::cameras

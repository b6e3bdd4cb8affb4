#include "cameras/pixel_formats.h"

#include <cstring>

namespace quorvel::cameras {
namespace {

void toRgb24(const CameraInfo& info, const std::uint8_t* bgra, unsigned char* out) {
  const std::size_t stride = frameBytes(info) / static_cast<std::size_t>(info.height);
  for (int y = 0; y < info.height; ++y) {
    const std::uint8_t* src = bgra + static_cast<std::size_t>(y) * info.width * 4;
    const int row = info.topDown ? y : info.height - 1 - y;
    unsigned char* dst = out + static_cast<std::size_t>(row) * stride;
    for (int x = 0; x < info.width; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
    std::memset(dst + 3 * static_cast<std::size_t>(info.width), 0, stride - 3 * static_cast<std::size_t>(info.width));
  }
}

// BT.601 on 8-bit R, G, B, Y in 16..235 and U, V in 16..240 around 128, in 16-bit
// fixed point: the coefficients are 65.481, 128.553, 24.966 (Y), -37.797, -74.203,
// 112 (U) and 112, -93.786, -18.214 (V) over 255, each row of U and V summing to
// zero so that a grey is exactly 128.
constexpr int yR = 16829, yG = 33039, yB = 6416;
constexpr int uR = -9714, uG = -19071, uB = 28785;
constexpr int vR = 28785, vG = -24104, vB = -4681;

unsigned char luma(int r, int g, int b) {
  return static_cast<unsigned char>((yR * r + yG * g + yB * b + (16 << 16) + (1 << 15)) >> 16);
}

// From the sums of the pair's two pixels, which averages them.
unsigned char chroma(int kr, int kg, int kb, int r, int g, int b) {
  return static_cast<unsigned char>((kr * r + kg * g + kb * b + (128 << 17) + (1 << 16)) >> 17);
}

void toYuy2(const CameraInfo& info, const std::uint8_t* bgra, unsigned char* out) {
  for (int y = 0; y < info.height; ++y) {
    const std::uint8_t* src = bgra + static_cast<std::size_t>(y) * info.width * 4;
    unsigned char* dst = out + static_cast<std::size_t>(y) * info.width * 2;
    for (int x = 0; x + 1 < info.width; x += 2) {
      const std::uint8_t* p = src + 4 * x;
      const int b0 = p[0], g0 = p[1], r0 = p[2], b1 = p[4], g1 = p[5], r1 = p[6];
      dst[2 * x] = luma(r0, g0, b0);
      dst[2 * x + 1] = chroma(uR, uG, uB, r0 + r1, g0 + g1, b0 + b1);
      dst[2 * x + 2] = luma(r1, g1, b1);
      dst[2 * x + 3] = chroma(vR, vG, vB, r0 + r1, g0 + g1, b0 + b1);
    }
  }
}

}  // namespace

void toCameraFormat(const CameraInfo& info, const std::uint8_t* bgra, unsigned char* out) {
  if (info.format == PixelFormat::yuy2)
    toYuy2(info, bgra, out);
  else
    toRgb24(info, bgra, out);
}

}  // namespace quorvel::cameras

// The camera grabber's frame layout.
#include "render.h"

namespace quorvel::render {

// Repacks a BGRA frame as bottom-up BGR, dropping alpha, with each row rounded up to four bytes:
// width 5 needs 15 bytes and gets 16.
int bgr24Stride(int width) { return (width * 3 + 3) & ~3; }

std::vector<std::uint8_t> toBottomUpBgr24(const Frame& frame) {
  const int stride = bgr24Stride(frame.width);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * frame.height, 0);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* src = frame.bgra.data() + static_cast<std::size_t>(y) * frame.width * 4;
    // Source row 0 lands in the last output row; padding bytes keep their zero fill.
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(frame.height - 1 - y) * stride;
    for (int x = 0; x < frame.width; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
  return out;
}

}  // namespace quorvel::render

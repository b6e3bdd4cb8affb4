/*
 * Composes the whole simulated screen, copies the wanted rectangle out of it pixel by pixel into a
 * three-channel image, and hands that to a raw or a PNG writer chosen by the path's ending.
 */
#include "scenario/screenshot.h"

#include <cstdio>

#include "common/image.h"
#include "quorvel/machine/screen.h"

namespace quorvel::sim {

void saveScreenshot(const std::string& path) {
  saveScreenshot(path, {0, 0, machine::screenWidth, machine::screenHeight});
}

void saveScreenshot(const std::string& path, const std::array<long, 4>& rect) {
  using machine::screenWidth;
  const std::vector<std::uint32_t> screen = machine::composeScreen(false);
  // Right and bottom are exclusive: {10, 20, 110, 70} gives 100 by 50. Nothing is clamped here, so
  // the rectangle has to lie within the screen.
  const int width = static_cast<int>(rect[2] - rect[0]), height = static_cast<int>(rect[3] - rect[1]);
  tools::Image image(width, height, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = screen[static_cast<std::size_t>(y + rect[1]) * screenWidth + (x + rect[0])];
      std::uint8_t* out = image.at(x, y);
      // Red sits in bits 16 to 23, and the top byte is dropped: 0x00112233 becomes 0x11, 0x22,
      // 0x33.
      out[0] = static_cast<std::uint8_t>(p >> 16);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p);
    }
  // Fast raw frames for a film of the run, compressed pictures otherwise.
  const bool raw = path.size() > 4 && (path.ends_with(".ppm") || path.ends_with(".pgm") || path.ends_with(".pnm"));
  try {
    if (raw)
      tools::writeImage(path, image);
    else
      tools::writePng(path, image);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel: screenshot %s: %s\n", path.c_str(), e.what());
  }
}

}  // namespace quorvel::sim

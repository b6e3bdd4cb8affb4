/*
 * Copies the composed screen pixel by pixel into a three-channel image and hands it to the PNG
 * writer, whose exceptions end here, so a caller never learns of a failure.
 */
#include "scenario/screenshot.h"

#include <cstdio>

#include "common/image.h"
#include "quorvel/machine/screen.h"

namespace quorvel::sim {

void saveScreenshot(const std::string& path) {
  using machine::screenHeight;
  using machine::screenWidth;
  const std::vector<std::uint32_t> screen = machine::composeScreen(false);
  tools::Image image(screenWidth, screenHeight, 3);
  for (int y = 0; y < screenHeight; ++y)
    for (int x = 0; x < screenWidth; ++x) {
      const std::uint32_t p = screen[static_cast<std::size_t>(y) * screenWidth + x];
      std::uint8_t* out = image.at(x, y);
      // Bits 16 to 23 go first and the top byte is dropped: 0x00112233 becomes 11, 22, 33.
      out[0] = static_cast<std::uint8_t>(p >> 16);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p);
    }
  try {
    tools::writePng(path, image);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel: screenshot %s: %s\n", path.c_str(), e.what());
  }
}

}  // namespace quorvel::sim

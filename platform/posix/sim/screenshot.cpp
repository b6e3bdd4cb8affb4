// What the user sees, saved as a picture: the demo's proof of where the camera shows.
#include <cstdio>

#include "gdi/screen.h"
#include "common/image.h"
#include "sim/state.h"

namespace quorvel::sim {

void saveScreenshot(const std::string& path) {
  const std::vector<std::uint32_t> screen = gdi::composeScreen(false);
  tools::Image image(gdi::screenWidth, gdi::screenHeight, 3);
  for (int y = 0; y < gdi::screenHeight; ++y)
    for (int x = 0; x < gdi::screenWidth; ++x) {
      const std::uint32_t p = screen[static_cast<std::size_t>(y) * gdi::screenWidth + x];
      std::uint8_t* out = image.at(x, y);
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

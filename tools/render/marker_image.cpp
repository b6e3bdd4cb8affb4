// Marker images: building test markers and sampling them the way pattern files
// hold them.
#include "render.h"

#include <algorithm>
#include <cmath>

namespace quorvel::render {

Image makeMarker(const std::vector<std::uint8_t>& cells, int cellsPerSide, int pixelsPerCell) {
  Image img;
  if (cellsPerSide <= 0 || pixelsPerCell <= 0 || cells.size() != static_cast<std::size_t>(cellsPerSide) * cellsPerSide)
    return img;
  const int inner = cellsPerSide * pixelsPerCell;
  const int border = inner / 2;
  img.width = img.height = inner + 2 * border;
  img.channels = 1;
  img.pixels.assign(static_cast<std::size_t>(img.width) * img.height, 0);
  for (int y = 0; y < inner; ++y)
    for (int x = 0; x < inner; ++x)
      img.pixels[static_cast<std::size_t>(y + border) * img.width + x + border] =
          cells[(y / pixelsPerCell) * cellsPerSide + x / pixelsPerCell];
  return img;
}

void samplePattern(const Image& marker, std::uint8_t pattern[16][16][3]) {
  // Each cell is the area average over its share of the inner half, found with a
  // fine grid of point samples (exact for cell boundaries on texel boundaries).
  constexpr int sub = 16;
  const double x0 = marker.width * 0.25, y0 = marker.height * 0.25;
  const double cw = marker.width * 0.5 / 16.0, ch = marker.height * 0.5 / 16.0;
  for (int cy = 0; cy < 16; ++cy)
    for (int cx = 0; cx < 16; ++cx) {
      double sum[3] = {0, 0, 0};
      for (int j = 0; j < sub; ++j)
        for (int i = 0; i < sub; ++i) {
          const int u = std::clamp(static_cast<int>(std::floor(x0 + (cx + (i + 0.5) / sub) * cw)), 0, marker.width - 1);
          const int v =
              std::clamp(static_cast<int>(std::floor(y0 + (cy + (j + 0.5) / sub) * ch)), 0, marker.height - 1);
          const std::uint8_t* px =
              marker.pixels.data() + (static_cast<std::size_t>(v) * marker.width + u) * marker.channels;
          for (int c = 0; c < 3; ++c) sum[c] += px[marker.channels == 3 ? c : 0];
        }
      // R, G, B sums into the file's B, G, R order.
      for (int c = 0; c < 3; ++c) pattern[cy][cx][2 - c] = static_cast<std::uint8_t>(std::lround(sum[c] / (sub * sub)));
    }
}

}  // namespace quorvel::render

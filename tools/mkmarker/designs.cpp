#include "designs.h"

#include <stdexcept>

namespace quorvel::tools {

namespace {

using Grid = const char* const[16];

// Eight by eight cells of two grid units, chosen among random layouts for the
// least likeness to itself: no other quarter turn and no mirror image, in any
// turn, correlates with it above -0.07 (quorvel_mkpatt prints it), so neither a
// wrong orientation nor a mirrored print can pass for it. Every black cell
// touches the border through black cells, so the marker is one dark region
// with no small squares inside it. Cells of two units stay readable on small
// markers, where single-unit strokes blur together.
constexpr Grid quorvelGrid = {
    "##....####......", "##....####......", "######..##......", "######..##......",
    "..######..##..##", "..######..##..##", "........##....##", "........##....##",
    "....##########..", "....##########..", "####....##..##..", "####....##..##..",
    "##....####....##", "##....####....##", "##......######..", "##......######..",
};

// A bold F with a block beside its foot: no turn or mirror maps it onto itself.
constexpr Grid flagGrid = {
    "................", "................", "..###########...", "..###########...",
    "..###...........", "..###...........", "..#########.....", "..#########.....",
    "..###...........", "..###.......###.", "..###.......###.", "..###.......###.",
    "..###...........", "..###...........", "................", "................",
};

struct Design {
  const char* name;
  const Grid* grid;
};

constexpr Design designs[] = {{"quorvel", &quorvelGrid}, {"flag", &flagGrid}};

}  // namespace

std::vector<std::string> markerDesigns() {
  std::vector<std::string> names;
  for (const Design& d : designs) names.emplace_back(d.name);
  return names;
}

Image drawMarker(const std::string& design, int size) {
  const Grid* grid = nullptr;
  for (const Design& d : designs)
    if (design == d.name) grid = d.grid;
  if (!grid) throw std::runtime_error("unknown design '" + design + "'");
  if (size < 32 || size % 32 != 0 || size > 8192)
    throw std::runtime_error("size must be a multiple of 32 from 32 to 8192");

  // The border is 8 of 32 units per side; the pattern fills the middle 16.
  const int unit = size / 32;
  Image image(size, size, 1, 0);
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col) {
      const std::uint8_t shade = (*grid)[row][col] == '#' ? 0 : 255;
      for (int y = 0; y < unit; ++y)
        for (int x = 0; x < unit; ++x) *image.at((8 + col) * unit + x, (8 + row) * unit + y) = shade;
    }
  return image;
}

}  // namespace quorvel::tools

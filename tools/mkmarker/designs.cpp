#include "designs.h"

#include <stdexcept>

namespace quorvel::tools {

namespace {

using Grid = const char* const[16];

// A bold Q set towards the top left, its tail running out to the lower right.
// A centred ring would look alike in every turn; the off-centre ring and the
// long tail keep the four orientations apart.
constexpr Grid quorvelGrid = {
    "................", "..#########.....", ".###########....", ".###.....###....",
    ".##.......##....", ".##.......##....", ".##.......##....", ".##...##..##....",
    ".###..###.##....", ".###...######...", "..##########....", "...##########...",
    "..........#####.", "...........####.", "............###.", "................",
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

#include "board.h"

#include <stdexcept>

namespace quorvel::board {

namespace {

// Chosen once by a search over all 4 x 4 codes, and fixed here so that a printed
// board stays valid: 6 to 10 black cells, every black cell joined to the border
// through black cells (so a marker is one dark region and its code never shows up
// as squares of its own), no code within a correlation of 0.3 of its own quarter
// turns, none within 0.4 of another code in any turn, and none within 0.45 of the
// quorvel and flag markers, all scored as the detector scores a match.
constexpr std::uint16_t codes[markerCount] = {
    0x96b8, 0x5f62, 0x9474, 0xc30d, 0xf4cc, 0x59a3, 0x3e90, 0x38f1, 0x70f6, 0x746b, 0xc171, 0x82f6,
    0x3ca7, 0x139d, 0x47b1, 0xb720, 0x6cb8, 0x291b, 0xe685, 0x69e0, 0xf839, 0x4527, 0x4e1b, 0x0d8f,
};

void checkIndex(int index) {
  if (index < 0 || index >= markerCount) throw std::out_of_range("no board marker " + std::to_string(index));
}

void checkScale(int pixelsPerUnit) {
  if (pixelsPerUnit < 1 || pixelsPerUnit > 64) throw std::invalid_argument("pixels per unit must be 1 to 64");
}

// Paints marker `index` with its top-left corner at unit (ux, uy) of `picture`.
void paintMarker(Picture& picture, int index, int ux, int uy, int pixelsPerUnit) {
  const InnerPattern inner = innerPattern(index);
  const int side = markerUnits * pixelsPerUnit;
  const int x0 = ux * pixelsPerUnit, y0 = uy * pixelsPerUnit;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int gx = x / pixelsPerUnit - 8, gy = y / pixelsPerUnit - 8;
      const bool inCode = gx >= 0 && gx < 16 && gy >= 0 && gy < 16;
      const bool black = !inCode || inner[gy][gx];
      picture.pixels[static_cast<std::size_t>(y0 + y) * picture.width + x0 + x] = black ? 0 : 255;
    }
}

int markerLeftUnits(int column) { return marginUnits + column * (markerUnits + gapUnits); }
int markerTopUnits(int row) { return marginUnits + row * (markerUnits + gapUnits); }

}  // namespace

std::uint16_t markerCode(int index) {
  checkIndex(index);
  return codes[index];
}

InnerPattern innerPattern(int index) {
  const std::uint16_t code = markerCode(index);
  InnerPattern inner{};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) inner[y][x] = (code >> ((y / 4) * 4 + x / 4)) & 1;
  return inner;
}

Picture drawMarker(int index, int pixelsPerUnit) {
  checkIndex(index);
  checkScale(pixelsPerUnit);
  Picture picture;
  picture.width = picture.height = markerUnits * pixelsPerUnit;
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 255);
  paintMarker(picture, index, 0, 0, pixelsPerUnit);
  return picture;
}

Picture drawBoard(int pixelsPerUnit) {
  checkScale(pixelsPerUnit);
  Picture picture;
  picture.width = sheetUnitsX * pixelsPerUnit;
  picture.height = sheetUnitsY * pixelsPerUnit;
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 255);
  for (int i = 0; i < markerCount; ++i)
    paintMarker(picture, i, markerLeftUnits(i % columns), markerTopUnits(i / columns), pixelsPerUnit);
  return picture;
}

std::array<double, 2> markerCentre(int index) {
  checkIndex(index);
  const double centreX = markerLeftUnits(index % columns) + markerUnits / 2.0;
  const double centreY = markerTopUnits(index / columns) + markerUnits / 2.0;
  return {(centreX - sheetUnitsX / 2.0) * unitMm, (sheetUnitsY / 2.0 - centreY) * unitMm};
}

std::array<double, 2> markerCorner(int index, int k) {
  const std::array<double, 2> c = markerCentre(index);
  const double h = markerMm / 2.0;
  static constexpr double sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
  if (k < 0 || k > 3) throw std::out_of_range("a marker has corners 0 to 3");
  return {c[0] + sx[k] * h, c[1] + sy[k] * h};
}

}  // namespace quorvel::board

// The calibration board: a grid of our own square markers at known places on one
// printed sheet. Every marker carries a different code, so a photo that shows only
// part of the board still says which corners it shows.
//
// Board coordinates are millimetres on the sheet: x right, y up, z out of the paper
// toward the camera, the origin at the centre of the marker grid; the same axes the
// marker library gives a single marker.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quorvel::board {

constexpr int columns = 6;
constexpr int rows = 4;
constexpr int markerCount = columns * rows;

// Drawing units: a marker is 32 units wide (a border of 8 around a code area of 16),
// markers stand 16 units apart and the sheet has a white margin of 12 units.
constexpr int markerUnits = 32;
constexpr int gapUnits = 16;
constexpr int marginUnits = 12;
constexpr int sheetUnitsX = 2 * marginUnits + columns * markerUnits + (columns - 1) * gapUnits;
constexpr int sheetUnitsY = 2 * marginUnits + rows * markerUnits + (rows - 1) * gapUnits;

// Printed at its exact size a unit is 0.9375 mm: 30 mm markers on a 277.5 x 187.5 mm
// sheet, which fits A4 and US Letter in landscape.
constexpr double unitMm = 0.9375;
constexpr double markerMm = markerUnits * unitMm;
constexpr double sheetWidthMm = sheetUnitsX * unitMm;
constexpr double sheetHeightMm = sheetUnitsY * unitMm;

// A grey picture, rows top-down, 0 black and 255 white.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Marker `index` (0 .. markerCount - 1, row by row from the top left) as a 4 x 4
// code: bit (row * 4 + column) set means that cell of the code area is black.
std::uint16_t markerCode(int index);

// Its 16 x 16 inner pattern, upright: true is black.
using InnerPattern = std::array<std::array<bool, 16>, 16>;
InnerPattern innerPattern(int index);

// The marker alone (border and code), markerUnits * pixelsPerUnit wide.
Picture drawMarker(int index, int pixelsPerUnit);

// The whole sheet, sheetUnitsX * pixelsPerUnit by sheetUnitsY * pixelsPerUnit.
Picture drawBoard(int pixelsPerUnit);

// Centre of marker `index` in board coordinates.
std::array<double, 2> markerCentre(int index);

// Corner k of marker `index`: 0 top left, 1 top right, 2 bottom right, 3 bottom
// left, as the sheet lies upright; the outer corners of the black border.
std::array<double, 2> markerCorner(int index, int k);

}  // namespace quorvel::board

// The calibration board: codes the detector can tell apart in every turn, markers
// that are one dark region each, the geometry the tool assumes, and the shipped
// sheet (PNG and PDF) exactly as the generator makes it.
#include "board/board.h"
#include "common/image.h"
#include "common/pattern.h"
#include "mkmarker/designs.h"
#include "run_tool.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

namespace board = quorvel::board;
using namespace quorvel::tools;

// The board's picture holds one byte per pixel, hence the single channel. The assigned vector
// replaces the one the constructor made, so it has to hold width * height bytes in the same row
// order.
Image asImage(const board::Picture& p) {
  Image image(p.width, p.height, 1);
  image.pixels = p.pixels;
  return image;
}

// Entry 0 serves as the reference in the comparisons below, and entries 1 to 3 as the same
// marker's other turns.
PatternFile patternOf(int index) { return orientations(samplePattern(asImage(board::drawMarker(index, 16)))); }

// Takes the worst correlation of three kinds of confusion and judges each against its own limit,
// so the figures are printed even when a limit is missed.
TEST(CalibrationBoardCodes, AreToldApartFromEachOtherAndFromOurMarkersInEveryTurn) {
  double selfWorst = 0, crossWorst = 0, oursWorst = 0;
  std::vector<PatternFile> ours;
  for (const std::string& design : markerDesigns())
    ours.push_back(orientations(samplePattern(drawMarker(design, 512))));
  for (int i = 0; i < board::markerCount; ++i) {
    const PatternFile a = patternOf(i);
    // Turn 0 is left out because a pattern correlates perfectly with itself.
    for (int h = 1; h < 4; ++h) selfWorst = std::max(selfWorst, patternCorrelation(a[0], a[h]));
    // Each pair is taken once and only b is turned: turning both patterns alike leaves their
    // correlation unchanged, so four turns of one cover every relative turn.
    for (int j = i + 1; j < board::markerCount; ++j) {
      const PatternFile b = patternOf(j);
      for (int h = 0; h < 4; ++h) crossWorst = std::max(crossWorst, patternCorrelation(a[0], b[h]));
    }
    for (const PatternFile& o : ours)
      for (int h = 0; h < 4; ++h) oursWorst = std::max(oursWorst, patternCorrelation(a[0], o[h]));
  }
  std::printf(
      "[ figures  ] board codes: worst correlation with an own turn %.3f, with another code %.3f, "
      "with our markers %.3f\n",
      selfWorst, crossWorst, oursWorst);
  // The detector accepts a match from 0.5; a clean view of the right code scores near 1.
  EXPECT_LE(selfWorst, 0.3);
  EXPECT_LE(crossWorst, 0.4);
  EXPECT_LE(oursWorst, 0.45);
}

// Counts dark regions by flood fill through side neighbours only, so cells that touch just at a
// corner count as apart. A marker with a loose dark island gives 2.
TEST(CalibrationBoardCodes, EveryMarkerIsOneDarkRegion) {
  for (int i = 0; i < board::markerCount; ++i) {
    SCOPED_TRACE(i);
    const board::Picture m = board::drawMarker(i, 2);
    std::vector<int> label(m.pixels.size(), 0);
    int regions = 0;
    for (std::size_t start = 0; start < m.pixels.size(); ++start) {
      if (m.pixels[start] != 0 || label[start]) continue;
      ++regions;
      std::vector<std::size_t> stack = {start};
      // Labelled when pushed, not when popped, so that no pixel enters the stack twice.
      label[start] = regions;
      while (!stack.empty()) {
        const std::size_t p = stack.back();
        stack.pop_back();
        const int x = static_cast<int>(p % m.width), y = static_cast<int>(p / m.width);
        const int nx[4] = {x + 1, x - 1, x, x}, ny[4] = {y, y, y + 1, y - 1};
        for (int k = 0; k < 4; ++k) {
          // Has to come before the index is formed: x = -1 in row 3 would otherwise give the last
          // pixel of row 2.
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= m.width || ny[k] >= m.height) continue;
          const std::size_t q = static_cast<std::size_t>(ny[k]) * m.width + nx[k];
          if (m.pixels[q] == 0 && !label[q]) {
            label[q] = regions;
            stack.push_back(q);
          }
        }
      }
    }
    EXPECT_EQ(regions, 1);
  }
}

TEST(CalibrationBoardGeometry, CornersAreWhereTheSheetIsDrawn) {
  // At one pixel per unit, board millimetres map to sheet pixels exactly.
  const int ppu = 4;
  const board::Picture sheet = board::drawBoard(ppu);
  ASSERT_EQ(sheet.width, board::sheetUnitsX * ppu);
  ASSERT_EQ(sheet.height, board::sheetUnitsY * ppu);
  // Board coordinates start at the sheet's centre with y up, pixels at the top left with y down.
  // The board's origin lands on pixel (592, 400) of the 1184 x 800 sheet.
  auto pixel = [&](double bx, double by) {
    const double px = (bx / board::unitMm + board::sheetUnitsX / 2.0) * ppu;
    const double py = (board::sheetUnitsY / 2.0 - by / board::unitMm) * ppu;
    return std::array<double, 2>{px, py};
  };
  for (int i = 0; i < board::markerCount; ++i) {
    SCOPED_TRACE(i);
    // Just inside each corner is black, just outside (diagonally) is white.
    const double out[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
      const auto c = pixel(board::markerCorner(i, k)[0], board::markerCorner(i, k)[1]);
      // A corner lies on the edge between pixels, so half a pixel either way picks the neighbours.
      // For a left corner at x = 100, inside is 100.5, pixel 100, and outside is 99.5, pixel 99.
      const int insideX = static_cast<int>(c[0] - 0.5 * out[k][0]), insideY = static_cast<int>(c[1] - 0.5 * out[k][1]);
      const int outsideX = static_cast<int>(c[0] + 0.5 * out[k][0]),
                outsideY = static_cast<int>(c[1] + 0.5 * out[k][1]);
      EXPECT_EQ(sheet.pixels[static_cast<std::size_t>(insideY) * sheet.width + insideX], 0);
      EXPECT_EQ(sheet.pixels[static_cast<std::size_t>(outsideY) * sheet.width + outsideX], 255);
    }
  }
  // Corners 0 and 1 end the marker's top edge, so this is its printed side in millimetres.
  EXPECT_DOUBLE_EQ(board::markerCorner(0, 1)[0] - board::markerCorner(0, 0)[0], 30.0);
  EXPECT_DOUBLE_EQ(board::sheetWidthMm, 277.5);
  EXPECT_DOUBLE_EQ(board::sheetHeightMm, 187.5);
}

TEST(CalibrationBoardFiles, ShippedSheetIsWhatTheGeneratorMakesAtItsPrintedSize) {
  const std::string dir = std::string(QUORVEL_DATA_DIR) + "/board";
  const Image png = readImage(dir + "/board.png");
  // Any change to the drawing fails here until the shipped picture is made again at 10 pixels per
  // unit.
  EXPECT_EQ(png.pixels, board::drawBoard(10).pixels);
  EXPECT_EQ(png.width, 2960);

  // The PDF's page is the sheet at its exact size, in points of 1/72 inch.
  const std::string pdf = fixture::readFile(dir + "/board.pdf");
  std::smatch box;
  // Asserted, because the conversions below read the two captured numbers.
  ASSERT_TRUE(std::regex_search(pdf, box, std::regex(R"(/MediaBox \[ 0 0 ([0-9.]+) ([0-9.]+) \])")));
  // 277.5 mm is 786.614 points. Rounding the page to 786.61 would already miss by 0.0015 mm, more
  // than the tolerance.
  EXPECT_NEAR(std::stod(box[1]) / 72 * 25.4, board::sheetWidthMm, 0.001);
  EXPECT_NEAR(std::stod(box[2]) / 72 * 25.4, board::sheetHeightMm, 0.001);
  EXPECT_NE(pdf.find("/Width 2960"), std::string::npos);
  EXPECT_NE(pdf.find("/Height 2000"), std::string::npos);

  const fixture::ToolRun size = fixture::runTool("quorvel_mkboard", "--print-size");
  EXPECT_EQ(size.output, "277.5mmx187.5mm\n");
}

TEST(CalibrationBoardFiles, GeneratorDrawsOneMarkerOrRefusesABadOne) {
  const std::string path = fixture::scratchPath("marker5.png");
  ASSERT_EQ(fixture::runTool("quorvel_mkboard", "--marker 5 --pixels-per-unit 2 --out " + path).exitCode, 0);
  EXPECT_EQ(readImage(path).pixels, board::drawMarker(5, 2).pixels);
  // The path still holds marker 5 from the first run, so the refused runs are judged by their exit
  // code alone.
  EXPECT_EQ(fixture::runTool("quorvel_mkboard", "--marker 24 --out " + path).exitCode, 2);
  EXPECT_EQ(fixture::runTool("quorvel_mkboard", "--pixels-per-unit 0 --out " + path).exitCode, 2);
}

}  // namespace

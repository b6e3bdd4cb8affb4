#include "common/pattern.h"
#include "mkmarker/designs.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace quorvel::tools;

namespace {

// A marker whose inner 16 x 16 cells each hold their own colour, on a black border.
Image cellMarker(int size, std::uint8_t (*shade)(int row, int col, int channel)) {
  Image image(size, size, 3, 0);
  const int cell = size / 32;
  for (int y = size / 4; y < size * 3 / 4; ++y)
    for (int x = size / 4; x < size * 3 / 4; ++x)
      for (int ch = 0; ch < 3; ++ch) image.at(x, y)[ch] = shade((y - size / 4) / cell, (x - size / 4) / cell, ch);
  return image;
}

std::uint8_t distinctShade(int row, int col, int channel) {
  const int index = row * 16 + col;
  if (channel == 0) return static_cast<std::uint8_t>(index);        // red
  if (channel == 1) return static_cast<std::uint8_t>(255 - index);  // green
  return static_cast<std::uint8_t>((row * 7 + col * 3) % 256);      // blue
}

std::uint8_t topLeftDark(int row, int col, int) { return row == 0 && col == 0 ? 0 : 255; }

TEST(PatternSampling, ReadsEachInnerCellIntoBlueGreenRedPlanes) {
  // At these sizes every sample of a cell falls inside that cell, so the
  // sampled block must reproduce the cells exactly, upright, blue plane first.
  for (int size : {256, 512}) {
    SCOPED_TRACE(size);
    const PatternBlock block = samplePattern(cellMarker(size, distinctShade));
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        ASSERT_EQ(block.value[0][r][c], distinctShade(r, c, 2)) << r << "," << c;
        ASSERT_EQ(block.value[1][r][c], distinctShade(r, c, 1)) << r << "," << c;
        ASSERT_EQ(block.value[2][r][c], distinctShade(r, c, 0)) << r << "," << c;
      }
  }
}

TEST(PatternSampling, GreyImagesFillAllThreePlanes) {
  const Image marker = drawMarker("flag", 256);
  const PatternBlock grey = samplePattern(marker);
  const PatternBlock colour = samplePattern(toRgb(marker));
  EXPECT_EQ(grey, colour);
  EXPECT_EQ(grey.value[0], grey.value[2]);
}

TEST(PatternOrientations, EachBlockIsAQuarterTurnCounterClockwiseOfBlockZero) {
  // The dark top-left cell walks down the left side first: counter-clockwise.
  const PatternFile file = orientations(samplePattern(cellMarker(256, topLeftDark)));
  const int darkAt[4][2] = {{0, 0}, {15, 0}, {15, 15}, {0, 15}};
  for (int h = 0; h < 4; ++h) {
    SCOPED_TRACE(h);
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        const bool dark = r == darkAt[h][0] && c == darkAt[h][1];
        for (int p = 0; p < 3; ++p) ASSERT_EQ(file[h].value[p][r][c], dark ? 0 : 255) << r << "," << c;
      }
  }
}

TEST(PatternFileFormat, WritesTheFixedLayoutAndReadsItBack) {
  const PatternFile file = orientations(samplePattern(cellMarker(256, distinctShade)));
  const std::string text = formatPatternFile(file);
  EXPECT_EQ(text.size(), 12484u);

  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 196u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool blank = (i + 1) % 49 == 0;
    ASSERT_EQ(lines[i].size(), blank ? 0u : 64u) << "line " << i + 1;
  }
  // Block 0, blue plane, first row: blue = 3 * column on row 0.
  EXPECT_EQ(lines[0].substr(0, 16), "   0   3   6   9");

  const std::string path = fixture::scratchPath("round.patt");
  writePatternFile(path, file);
  EXPECT_EQ(fixture::readFile(path), text);
  EXPECT_EQ(readPatternFile(path), file);
}

TEST(PatternFileFormat, ReaderRefusesShortOrOutOfRangeFiles) {
  const std::string text = formatPatternFile(orientations(samplePattern(drawMarker("quorvel", 256))));
  const std::string shortText = text.substr(0, text.rfind("255"));
  EXPECT_THROW(readPatternFile(fixture::writeFile("short.patt", shortText)), std::runtime_error);
  EXPECT_THROW(readPatternFile(fixture::writeFile("big.patt", " 256" + text)), std::runtime_error);
  EXPECT_THROW(readPatternFile(fixture::writeFile("words.patt", "twelve " + text)), std::runtime_error);
  // Anything after the 3072 values is ignored, as the detector's loader does.
  EXPECT_NO_THROW(readPatternFile(fixture::writeFile("tail.patt", text + "trailing words\n")));
}

TEST(MarkerDesigns, OrientationsAndDesignsStayApart) {
  // The detector tells turns and markers apart by correlation; alike blocks
  // would make it report the wrong direction or the wrong marker.
  std::vector<PatternFile> files;
  for (const std::string& name : markerDesigns()) {
    SCOPED_TRACE(name);
    const Image marker = drawMarker(name, 512);
    EXPECT_EQ(marker.pixels[0], 0);
    EXPECT_EQ(*marker.at(127, 255), 0);  // the border is a quarter of the side
    EXPECT_EQ(*marker.at(384, 255), 0);
    files.push_back(orientations(samplePattern(marker)));
    for (int h = 1; h < 4; ++h) EXPECT_LT(patternCorrelation(files.back()[0], files.back()[h]), 0.5) << h;
  }
  ASSERT_GE(files.size(), 2u);
  for (std::size_t a = 0; a < files.size(); ++a)
    for (std::size_t b = a + 1; b < files.size(); ++b)
      for (int h = 0; h < 4; ++h) EXPECT_LT(patternCorrelation(files[a][0], files[b][h]), 0.5);
  EXPECT_THROW(drawMarker("quorvel", 100), std::runtime_error);
  EXPECT_THROW(drawMarker("nothing", 256), std::runtime_error);
}

TEST(PatternAmbiguity, MeasuresTheBestOtherTurnAndTheBestMirrorImage) {
  // A block alike in a turn or a mirror scores 1 there; the measure takes the
  // best of the three other turns and of all four turns of the mirror image.
  struct Case {
    const char* what;
    std::uint8_t (*shade)(int, int, int);
    double turn, mirror;  // NaN: below 1, not pinned
  };
  const Case cases[] = {
      // Dark left half: a quarter turn is unrelated (0) and a half turn its
      // opposite (-1), which is no match; but it is symmetric about its
      // horizontal middle, so its mirror turned twice is itself.
      {"left half", [](int, int c, int) -> std::uint8_t { return c < 8 ? 0 : 255; }, 0.0, 1.0},
      // A dark diagonal band is its own mirror turned a quarter.
      {"diagonal", [](int r, int c, int) -> std::uint8_t { return r == c ? 0 : 255; }, 1.0, 1.0},
      // A dark column 3 from the left: a half turn puts it 3 from the right.
      {"column", [](int, int c, int) -> std::uint8_t { return c == 3 ? 0 : 255; }, NAN, 1.0},
      {"top-left cell", topLeftDark, NAN, 1.0},  // symmetric about its diagonal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ambiguity a = patternAmbiguity(samplePattern(cellMarker(256, c.shade)));
    if (!std::isnan(c.turn)) EXPECT_NEAR(a.turn, c.turn, 1e-9);
    EXPECT_NEAR(a.mirror, c.mirror, 1e-9);
    EXPECT_EQ(a.worst(), std::max(a.turn, a.mirror));
  }
  // The marker we ship passes; the flag, kept for tests of a second pattern,
  // does not (its F mirrored still shares the stem's column and the bars).
  EXPECT_LE(patternAmbiguity(samplePattern(drawMarker("quorvel", 512))).worst(), ambiguityLimit);
  EXPECT_GT(patternAmbiguity(samplePattern(drawMarker("flag", 512))).mirror, ambiguityLimit);
}

}  // namespace

/*
 * Samples the inner half of a marker image into 16 x 16 cells per colour plane, derives quarter
 * turns and mirror images, scores their likeness, and moves pattern files to and from text. The
 * block from samplePattern goes through orientations, which chains rotateCcw into four blocks, and
 * on to writePatternFile. patternAmbiguity builds the turned and mirrored sets itself and compares
 * each with the upright block through patternCorrelation. The functions share no state, only the
 * index order of plane, row, column.
 */
#include "pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace quorvel::tools {

namespace {

// Samples per side: 16, doubled while the square of the count is below a
// quarter of the squared side length, at most 64.
int sampleCount(long squaredSide) {
  // Doubling from pattSize keeps the count a multiple of it, so samplePattern's division by
  // pattSize is exact. A span of 99 gives 9801 / 4 = 2450, and n goes 16, 32, 64.
  int n = pattSize;
  while (n * n < squaredSide / 4 && n < 64) n *= 2;
  return n;
}

}  // namespace

PatternBlock samplePattern(const Image& marker) {
  if (marker.width < 2 || marker.height < 2 || (marker.channels != 1 && marker.channels != 3))
    throw std::runtime_error("marker image must be at least 2 x 2 pixels");
  // The outer dark pixels sit at 0 and size-1; the sampler's unit square
  // (100..110) spans them, and the inner half is 102.5..107.5.
  const double spanX = marker.width - 1;
  const double spanY = marker.height - 1;
  const int xdiv = sampleCount(static_cast<long>(spanX * spanX));
  const int ydiv = sampleCount(static_cast<long>(spanY * spanY));
  const int xper = xdiv / pattSize;
  const int yper = ydiv / pattSize;

  std::array<std::array<std::array<int, pattSize>, pattSize>, 3> sum{};
  for (int j = 0; j < ydiv; ++j) {
    const double yw = 102.5 + 5.0 * (j + 0.5) / ydiv;
    // The factor stays between 0.25 and 0.75, so the pixel is inside the image. With 33 pixels the
    // span is 32 and 16 samples are taken: the first falls at 8.5, pixel 8, the last at 23.5,
    // pixel 23.
    const int y = static_cast<int>(spanY * (yw - 100.0) / 10.0);
    for (int i = 0; i < xdiv; ++i) {
      const double xw = 102.5 + 5.0 * (i + 0.5) / xdiv;
      const int x = static_cast<int>(spanX * (xw - 100.0) / 10.0);
      const std::uint8_t* px = marker.at(x, y);
      const int r = px[0];
      const int g = marker.channels == 3 ? px[1] : px[0];
      const int b = marker.channels == 3 ? px[2] : px[0];
      // Pixels are read red first but the planes are stored blue first; a grey image fills all
      // three alike.
      sum[0][j / yper][i / xper] += b;
      sum[1][j / yper][i / xper] += g;
      sum[2][j / yper][i / xper] += r;
    }
  }
  PatternBlock block;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < pattSize; ++y)
      for (int x = 0; x < pattSize; ++x) block.value[c][y][x] = static_cast<std::uint8_t>(sum[c][y][x] / (xper * yper));
  return block;
}

PatternBlock rotateCcw(const PatternBlock& block) {
  // A quarter turn counter-clockwise brings the right-hand column to the top row.
  PatternBlock out;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < pattSize; ++y)
      for (int x = 0; x < pattSize; ++x) out.value[c][y][x] = block.value[c][x][pattSize - 1 - y];
  return out;
}

PatternBlock mirrorBlock(const PatternBlock& block) {
  PatternBlock out;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < pattSize; ++y)
      for (int x = 0; x < pattSize; ++x) out.value[c][y][x] = block.value[c][y][pattSize - 1 - x];
  return out;
}

Ambiguity patternAmbiguity(const PatternBlock& upright) {
  const PatternFile turned = orientations(upright), mirrored = orientations(mirrorBlock(upright));
  Ambiguity a;
  a.turn = a.mirror = -1.0;
  for (int h = 0; h < 4; ++h) {
    // The unturned block is skipped, as it would match itself at 1; the unturned mirror image does
    // count.
    if (h > 0) a.turn = std::max(a.turn, patternCorrelation(upright, turned[h]));
    a.mirror = std::max(a.mirror, patternCorrelation(upright, mirrored[h]));
  }
  return a;
}

PatternFile orientations(const PatternBlock& upright) {
  PatternFile file;
  file[0] = upright;
  for (int h = 1; h < 4; ++h) file[h] = rotateCcw(file[h - 1]);
  return file;
}

std::string formatPatternFile(const PatternFile& pattern) {
  std::string text;
  // The exact length: 3072 values of 4 characters, 192 row ends and 4 blank lines.
  text.reserve(12484);
  char cell[8];
  for (const PatternBlock& block : pattern) {
    for (const auto& plane : block.value) {
      for (const auto& row : plane) {
        for (const std::uint8_t v : row) {
          std::snprintf(cell, sizeof cell, "%4d", v);
          text += cell;
        }
        text += '\n';
      }
    }
    text += '\n';
  }
  return text;
}

void writePatternFile(const std::string& path, const PatternFile& pattern) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(path + ": cannot create file");
  out << formatPatternFile(pattern);
  // Flushing here brings a late write error to light while it can still be thrown; the destructor
  // would drop it.
  if (!out.flush()) throw std::runtime_error(path + ": write failed");
}

PatternFile readPatternFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open file");
  PatternFile file;
  for (PatternBlock& block : file)
    for (auto& plane : block.value)
      for (auto& row : plane)
        for (std::uint8_t& v : row) {
          // Read as a number, since >> into a std::uint8_t would take a single character.
          long value = 0;
          if (!(in >> value)) throw std::runtime_error(path + ": fewer than 3072 values");
          if (value < 0 || value > 255) throw std::runtime_error(path + ": value outside 0..255");
          v = static_cast<std::uint8_t>(value);
        }
  return file;
}

double patternCorrelation(const PatternBlock& a, const PatternBlock& b) {
  constexpr int n = 3 * pattSize * pattSize;
  double meanA = 0, meanB = 0;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < pattSize; ++y)
      for (int x = 0; x < pattSize; ++x) {
        // Inverting both blocks flips the sign of both deviations, so the products below are
        // unchanged.
        meanA += 255 - a.value[c][y][x];
        meanB += 255 - b.value[c][y][x];
      }
  meanA /= n;
  meanB /= n;
  double ab = 0, aa = 0, bb = 0;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < pattSize; ++y)
      for (int x = 0; x < pattSize; ++x) {
        const double da = 255 - a.value[c][y][x] - meanA;
        const double db = 255 - b.value[c][y][x] - meanB;
        ab += da * db;
        aa += da * da;
        bb += db * db;
      }
  // The sums are whole numbers, so a flat block's mean is exact and this test against 0 is
  // reliable.
  if (aa == 0 || bb == 0) return 0;
  return ab / std::sqrt(aa * bb);
}

}  // namespace quorvel::tools

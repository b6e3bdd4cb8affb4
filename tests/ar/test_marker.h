// Markers, pattern files and rendered frames for the detection tests.
#pragma once

#include "render.h"

#include <AR/ar.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

namespace artest {

using quorvel::render::Image;

// An 8x8-cell marker from a seed. The top-left cell is always black and the other
// three corner cells white, so no quarter turn maps it onto itself.
inline Image seededMarker(unsigned seed) {
  std::vector<std::uint8_t> cells(64);
  unsigned s = seed * 2654435761u + 12345u;
  for (auto& c : cells) {
    s = s * 1103515245u + 12345u;
    c = ((s >> 16) & 1) ? 255 : 0;
  }
  cells[0] = 0;
  cells[7] = cells[56] = cells[63] = 255;
  return quorvel::render::makeMarker(cells, 8, 10);
}

// Writes the marker's pattern file and loads it; returns the id (or -1).
inline int loadMarkerPattern(const Image& marker, TempFile& file) {
  std::uint8_t pat[16][16][3];
  quorvel::render::samplePattern(marker, pat);
  if (arSavePattFromImage(pat, file.c_str()) != 0) return -1;
  return arLoadPatt(file.c_str());
}

inline quorvel::render::Options cameraLook(double noise = 0.0, std::uint64_t seed = 1) {
  quorvel::render::Options o;
  o.blurSigma = 0.6;
  o.noiseSigma = noise;
  o.noiseSeed = seed;
  return o;
}

// Angle between two rotations, degrees.
inline double rotationDiffDeg(const double a[3][4], const double b[3][4]) {
  double tr = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) tr += a[k][i] * b[k][i];
  const double c = std::fmax(-1.0, std::fmin(1.0, (tr - 1.0) / 2.0));
  return std::acos(c) * 180.0 / M_PI;
}

inline double rangeOf(const double m[3][4]) {
  return std::sqrt(m[0][3] * m[0][3] + m[1][3] * m[1][3] + m[2][3] * m[2][3]);
}

// A white BGRA frame with dark rectangles painted in.
struct Canvas {
  int width, height;
  std::vector<std::uint8_t> bgra;
  Canvas(int w, int h, std::uint8_t level = 230)
      : width(w), height(h), bgra(static_cast<std::size_t>(w) * h * 4, level) {
    for (std::size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
  }
  void set(int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  void fill(int x0, int y0, int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) set(x, y, b, g, r);
  }
};

}  // namespace artest

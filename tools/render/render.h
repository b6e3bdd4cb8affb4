// Synthetic camera frames of a square marker at a known pose, for tests and
// benchmarks of the marker library.
//
// Conventions follow the marker library: the transform conv = [R | t] maps marker
// coordinates (x right, y up, z toward the camera, the square's centre at the
// origin) to camera coordinates (x right, y down, z forward), in the unit of the
// marker width. Pixel (i, j) covers [i - 0.5, i + 0.5] x [j - 0.5, j + 0.5], so
// integer coordinates are pixel centres. A point projects through param.mat to
// ideal coordinates and, with distortion on, is seen at arParamIdeal2Observ of them.
#pragma once

#include <AR/param.h>

#include <cstdint>
#include <vector>

namespace quorvel::render {

// A marker as printed: the whole square, whose outer 25 % on each side is the
// black border. Rows top-down; channels 1 (grey) or 3 (R, G, B).
struct Image {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::vector<std::uint8_t> pixels;
};

// Far past any real lens: a sigma of 50 pixels already leaves only a haze, and its
// kernel of 351 taps keeps a frame within a second.
constexpr double maxBlurSigma = 50.0;

struct Options {
  // The scene around the marker, R, G, B camera levels.
  double background[3] = {170.0, 170.0, 170.0};
  // Camera levels of the print's black (image value 0) and white (255), R, G, B.
  double ink[3] = {30.0, 30.0, 30.0};
  double paper[3] = {215.0, 215.0, 215.0};
  // Additive Gaussian noise per channel (levels); the same seed gives the same noise.
  double noiseSigma = 0.0;
  std::uint64_t noiseSeed = 1;
  // Gaussian blur of the optics, in pixels (0: none; at most maxBlurSigma).
  double blurSigma = 0.0;
  // Lighting: every level is scaled by
  // 1 + lightGradientX * (x / (W - 1) - 0.5) + lightGradientY * (y / (H - 1) - 0.5).
  double lightGradientX = 0.0;
  double lightGradientY = 0.0;
  // Apply the calibration's lens distortion.
  bool distortion = true;
  // Samples per pixel side where a pixel straddles an edge of the print (area
  // coverage to 1 / n^2); pixels inside one texel or off the marker take one
  // value. 1 point-samples pixel centres.
  int supersampling = 8;
};

// A frame as the library reads it: top-down rows of B, G, R, 255.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// Renders the marker (markerWidth wide, in conv's unit) into a param.xsize x
// param.ysize frame. A print that is not square keeps its aspect: markerWidth is
// its width, its centre is the origin. Returns false, leaving frame alone, when the marker image,
// the width or the calibration cannot be used.
bool renderMarker(const Image& marker, double markerWidth, const double conv[3][4], const ARParam& param,
                  const Options& options, Frame& frame);

// The camera grabber's layout: bottom-up rows of B, G, R, each padded to 4 bytes.
int bgr24Stride(int width);
std::vector<std::uint8_t> toBottomUpBgr24(const Frame& frame);

// A marker pose described as a camera operator would. The marker is first turned
// in its own plane by rollDeg, then tilted by tiltDeg about the in-plane axis that
// lies tiltAxisDeg from its x axis, and its centre placed at (offsetX, offsetY,
// distance) in camera coordinates. All zero angles: frontal and upright.
struct View {
  double distance = 500.0;
  double tiltDeg = 0.0;
  double tiltAxisDeg = 0.0;
  double rollDeg = 0.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
};

void convFromView(const View& view, double conv[3][4]);

// The marker's inner 50 % averaged to 16 x 16 cells, upright, as [y][x][B, G, R]:
// what a pattern file's first block holds for this marker.
void samplePattern(const Image& marker, std::uint8_t pattern[16][16][3]);

// A grey marker from cellsPerSide x cellsPerSide inner cell values (row-major,
// top row first), each pixelsPerCell pixels wide, inside a black border half as
// wide as the inner area on each side (exactly 25 % when the inner width is even).
Image makeMarker(const std::vector<std::uint8_t>& cells, int cellsPerSide, int pixelsPerCell);

}  // namespace quorvel::render

// Photos of the calibration board that no camera took: the board rendered by our
// renderer through a known calibration, from views a user would take (tilted
// toward different sides, some close enough to reach into the frame's corners).
#pragma once

#include "board/board.h"
#include "calibrate.h"

#include <AR/param.h>
#include <render.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace boardscenes {

namespace render = quorvel::render;
namespace board = quorvel::board;

// The printed sheet, in millimetres as wide as it prints.
inline const render::Image& boardTexture() {
  static const render::Image texture = [] {
    const board::Picture sheet = board::drawBoard(2);
    return render::Image{sheet.width, sheet.height, 1, sheet.pixels};
  }();
  return texture;
}
inline double textureMm() { return board::sheetWidthMm; }

struct Truth {
  ARParam param;
  const char* name;
};

// Known cameras at the three sizes: the shipped 640 x 480 calibration (whose scale
// is not 1), and two wider ones with stronger barrel distortion.
inline ARParam makeParam(int w, int h, double fx, double fy, double cx, double cy, double x0, double y0, double f,
                         double s) {
  ARParam p{};
  p.xsize = w;
  p.ysize = h;
  const double mat[3][4] = {{fx, 0, cx, 0}, {0, fy, cy, 0}, {0, 0, 1, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) p.mat[r][c] = mat[r][c];
  p.dist_factor[0] = x0;
  p.dist_factor[1] = y0;
  p.dist_factor[2] = f;
  p.dist_factor[3] = s;
  return p;
}

inline std::vector<Truth> truths() {
  return {
      {makeParam(640, 480, 752.6, 750.1, 321.7, 237.8, 320.9, 241.2, 14.5, 1.0035), "640x480"},
      {makeParam(1280, 720, 1050.0, 1047.5, 645.3, 356.2, 643.0, 358.6, 4.0, 1.0), "1280x720"},
      {makeParam(1920, 1080, 1480.0, 1476.0, 962.4, 541.7, 960.5, 540.2, 1.3, 1.0), "1920x1080"},
  };
}

// A view of the board: tilted by up to maxTilt toward a side that turns with the
// view number, turned in its plane, and placed so that it fills part of the frame,
// pushed toward a corner in every other view.
inline void viewConv(const ARParam& param, int index, int count, std::mt19937& rng, double conv[3][4]) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  render::View view;
  view.tiltAxisDeg = 360.0 * index / count + 20 * unit(rng);
  view.tiltDeg = 18 + 24 * unit(rng);
  view.rollDeg = -25 + 50 * unit(rng) + (index % 4 == 3 ? 90 : 0);
  const double fill = 0.55 + 0.35 * unit(rng);  // share of the frame width the board spans
  view.distance = param.mat[0][0] * board::sheetWidthMm / (fill * param.xsize);
  // How far the centre may move while the board stays mostly in view.
  const double halfW = param.xsize / 2.0 / param.mat[0][0] * view.distance;
  const double halfH = param.ysize / 2.0 / param.mat[1][1] * view.distance;
  const double room = (1 - fill) * 0.9;
  const double sx = (index % 2 == 0) ? (unit(rng) < 0.5 ? -1 : 1) : 0.4 * (2 * unit(rng) - 1);
  const double sy = (index % 2 == 0) ? (unit(rng) < 0.5 ? -1 : 1) : 0.4 * (2 * unit(rng) - 1);
  view.offsetX = sx * room * halfW;
  view.offsetY = sy * room * halfH * 0.8;
  render::convFromView(view, conv);
}

struct Shot {
  quorvel::calib::Frame frame;
  double conv[3][4];
};

// The board-to-camera pose the shot was rendered at.
inline quorvel::calib::Pose poseOf(const Shot& shot) {
  quorvel::calib::Pose pose;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) pose.R[r][k] = shot.conv[r][k];
    pose.t[r] = shot.conv[r][3];
  }
  return pose;
}

// One photo of the board (or of another texture of the sheet) through `param`.
inline Shot renderShot(const ARParam& param, const double conv[3][4], double noise, double blur, unsigned noiseSeed,
                       const render::Image& texture = boardTexture()) {
  Shot s;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) s.conv[r][c] = conv[r][c];
  render::Options look;
  look.noiseSigma = noise;
  look.noiseSeed = noiseSeed;
  look.blurSigma = blur;
  look.supersampling = 4;
  render::Frame frame;
  render::renderMarker(texture, textureMm(), s.conv, param, look, frame);
  s.frame.width = frame.width;
  s.frame.height = frame.height;
  s.frame.bgra = std::move(frame.bgra);
  return s;
}

// Renders `count` views with webcam-like noise and softness.
inline std::vector<Shot> shoot(const ARParam& param, int count, double noise, unsigned seed, double blur = 0.6) {
  std::mt19937 rng(seed);
  std::vector<Shot> shots;
  for (int i = 0; i < count; ++i) {
    double conv[3][4];
    viewConv(param, i, count, rng, conv);
    shots.push_back(renderShot(param, conv, noise, blur, seed * 1000 + i));
  }
  return shots;
}

// The same camera zoomed in: longer focal lengths, the lens's bend in pixels the same.
inline ARParam zoomed(const ARParam& param, double factor) {
  ARParam p = param;
  p.mat[0][0] *= factor;
  p.mat[1][1] *= factor;
  return p;
}

// The sheet with something lying on it: a disc of grey level `level` (255 white
// paper, about 150 a finger) over the middle of marker `index`'s side `side` (0 top,
// 1 right, 2 bottom, 3 left), reaching `depth` of the border's width into it.
struct Cover {
  int index = 0, side = 0;
  double depth = 0.6;
  std::uint8_t level = 255;
};
inline render::Image coveredTexture(const std::vector<Cover>& covers) {
  render::Image t = boardTexture();
  const double perUnit = t.width / double(board::sheetUnitsX);
  for (const Cover& c : covers) {
    const auto centre = board::markerCentre(c.index);
    // The side's outer edge in texture pixels (y down).
    const double cx = (centre[0] / board::unitMm + board::sheetUnitsX / 2.0) * perUnit;
    const double cy = (board::sheetUnitsY / 2.0 - centre[1] / board::unitMm) * perUnit;
    const double half = board::markerUnits / 2.0 * perUnit, border = board::markerUnits / 4.0 * perUnit;
    static constexpr double nx[4] = {0, 1, 0, -1}, ny[4] = {-1, 0, 1, 0};
    const double radius = 1.2 * border;
    // The disc's centre lies outside the edge, so that it bites `depth` of the border.
    const double out = radius - c.depth * border;
    const double dx = cx + nx[c.side] * (half + out), dy = cy + ny[c.side] * (half + out);
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x)
        if (std::hypot(x + 0.5 - dx, y + 0.5 - dy) < radius) t.pixels[std::size_t(y) * t.width + x] = c.level;
  }
  return t;
}

inline quorvel::calib::PhotoSet photoSet(const std::vector<Shot>& shots) {
  quorvel::calib::PhotoSet set;
  for (std::size_t i = 0; i < shots.size(); ++i) set.names.push_back("view" + std::to_string(i));
  set.load = [&shots](std::size_t i) { return shots[i].frame; };
  return set;
}

// Where a camera model sees the ray (x, y, 1) of camera coordinates, in observed pixels.
using RayProjector = std::function<quorvel::calib::Point2(double x, double y)>;

// The distances between where the truth and another model see the same ray, over
// a grid covering the frame.
inline std::vector<double> projectionGaps(const ARParam& truth, const RayProjector& other, int steps) {
  std::vector<double> gaps;
  for (int j = 0; j <= steps; ++j)
    for (int i = 0; i <= steps; ++i) {
      const double u = truth.xsize * (0.02 + 0.96 * i / steps), v = truth.ysize * (0.02 + 0.96 * j / steps);
      const double x = (u - truth.mat[0][2]) / truth.mat[0][0], y = (v - truth.mat[1][2]) / truth.mat[1][1];
      double ox, oy;
      arParamIdeal2Observ(truth.dist_factor, u, v, &ox, &oy);
      const quorvel::calib::Point2 p = other(x, y);
      gaps.push_back(std::hypot(p.x - ox, p.y - oy));
    }
  return gaps;
}

// The largest of them: the difference that matters, whatever scale s either uses.
inline double projectionGap(const ARParam& truth, const RayProjector& other, int steps = 10) {
  const std::vector<double> gaps = projectionGaps(truth, other, steps);
  return *std::max_element(gaps.begin(), gaps.end());
}

// Their median: how far off the frame is as a whole.
inline double medianProjectionGap(const ARParam& truth, const RayProjector& other, int steps = 10) {
  std::vector<double> gaps = projectionGaps(truth, other, steps);
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return gaps[gaps.size() / 2];
}

// The same for a camera parameter file.
inline RayProjector fileProjector(const ARParam& file) {
  return [file](double x, double y) {
    double ox, oy;
    arParamIdeal2Observ(file.dist_factor, file.mat[0][0] * x + file.mat[0][2], file.mat[1][1] * y + file.mat[1][2], &ox,
                        &oy);
    return quorvel::calib::Point2{ox, oy};
  };
}

}  // namespace boardscenes

// The frames every detector is shown: a grid of poses and noise levels, and
// still sequences with fresh noise in every frame.
#pragma once

#include "types.h"

#include <AR/param.h>
#include <render.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

namespace render = quorvel::render;

struct FrameSpec {
  double distance = 500;  // mm
  double tiltDeg = 0;
  double rollDeg = 0;
  bool offCentre = false;
  double noise = 0;
  std::uint64_t seed = 1;
  Pose truth;
};

struct GridShape {
  std::vector<double> distances = {300, 500, 800, 1200};
  std::vector<double> tilts = {0, 20, 40, 60};
  std::vector<double> rolls = {0, 35, 90, 200};
  std::vector<bool> offsets = {false, true};
  std::vector<double> noises = {0, 2, 8};
};

// Off-centre frames put the marker centre 35 % of the way from the principal
// point to the right edge and 25 % of the way to the top edge, at the frame's
// depth: far enough to bring out the lens distortion, near enough that the
// marker stays clear of the border at 0.3 m.
std::vector<FrameSpec> gridFrames(const ARParam& param, const GridShape& shape);

// frames copies of one pose, each with its own noise seed.
std::vector<FrameSpec> stillFrames(const ARParam& param, double distance, double tiltDeg, double rollDeg, double noise,
                                   int frames, std::uint64_t firstSeed);

// The picture every frame shares apart from noise: a slightly soft lens.
render::Options frameOptions(const FrameSpec& spec);

// Renders the marker at the frame's pose.
render::Frame renderSpec(const render::Image& marker, const FrameSpec& spec, const ARParam& param);

// Renders the marker at the frame's pose and hands it over as a grabber would.
std::vector<std::uint8_t> renderGrabbed(const render::Image& marker, const FrameSpec& spec, const ARParam& param);

}  // namespace bench

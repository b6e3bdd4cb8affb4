/*
 * Turns lists of poses and noise levels into frame specs and renders a marker picture from each. A
 * spec's truth pose is computed once, when the spec is made, and rendering reads that same pose
 * back, so a detector's answer can be compared with exactly what was drawn.
 */
#include "scenes.h"

#include "detector.h"

#include <stdexcept>

namespace bench {

namespace {

FrameSpec makeSpec(const ARParam& param, double distance, double tilt, double roll, bool offCentre, double noise,
                   std::uint64_t seed) {
  FrameSpec spec;
  spec.distance = distance;
  spec.tiltDeg = tilt;
  spec.rollDeg = roll;
  spec.offCentre = offCentre;
  spec.noise = noise;
  spec.seed = seed;
  render::View view;
  view.distance = distance;
  view.tiltDeg = tilt;
  view.rollDeg = roll;
  if (offCentre) {
    // Pixels become millimetres at the marker's depth, so the shift in the picture is the same at
    // every distance. With xsize 640, mat[0][0] 700 and distance 500: 112 pixels, 80 mm.
    view.offsetX = 0.35 * (param.xsize / 2.0) / param.mat[0][0] * distance;
    view.offsetY = -0.25 * (param.ysize / 2.0) / param.mat[1][1] * distance;
  }
  double conv[3][4];
  render::convFromView(view, conv);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) spec.truth.R[r][c] = conv[r][c];
    spec.truth.t[r] = conv[r][3];
  }
  return spec;
}

}  // namespace

std::vector<FrameSpec> gridFrames(const ARParam& param, const GridShape& shape) {
  std::vector<FrameSpec> frames;
  // Seeds follow the loop order, so reordering the loops gives poses different noise. The default
  // shape makes 384 frames, seeds 1000 to 1383.
  std::uint64_t seed = 1000;
  for (double noise : shape.noises)
    for (double distance : shape.distances)
      for (double tilt : shape.tilts)
        for (double roll : shape.rolls)
          for (bool off : shape.offsets) frames.push_back(makeSpec(param, distance, tilt, roll, off, noise, seed++));
  return frames;
}

std::vector<FrameSpec> stillFrames(const ARParam& param, double distance, double tiltDeg, double rollDeg, double noise,
                                   int frames, std::uint64_t firstSeed) {
  std::vector<FrameSpec> out;
  for (int i = 0; i < frames; ++i)
    out.push_back(makeSpec(param, distance, tiltDeg, rollDeg, false, noise, firstSeed + i));
  return out;
}

render::Options frameOptions(const FrameSpec& spec) {
  render::Options options;
  options.noiseSigma = spec.noise;
  options.noiseSeed = spec.seed;
  options.blurSigma = 0.5;
  return options;
}

render::Frame renderSpec(const render::Image& marker, const FrameSpec& spec, const ARParam& param) {
  // Only truth places the marker; changing distance or the angles in a finished spec moves
  // nothing.
  double conv[3][4];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) conv[r][c] = spec.truth.R[r][c];
    conv[r][3] = spec.truth.t[r];
  }
  render::Frame frame;
  if (!render::renderMarker(marker, markerWidthMm, conv, param, frameOptions(spec), frame))
    throw std::runtime_error("the renderer refused a benchmark frame");
  return frame;
}

std::vector<std::uint8_t> renderGrabbed(const render::Image& marker, const FrameSpec& spec, const ARParam& param) {
  return render::toBottomUpBgr24(renderSpec(marker, spec, param));
}

}  // namespace bench

/*
 * Turns parsed command-line arguments into one Scene, throwing UsageError at the first value a
 * check refuses, so the caller gets a complete scene or none. The pose ends up as a 3x4 matrix
 * either way: copied from --conv, or computed by convFromView from a View. The picture options
 * then go into the scene's render::Options, where the gradient, the levels and the supersampling
 * keep the renderer's defaults when not given.
 */
#include "scene_options.h"

#include <cmath>

namespace quorvel::tools {

namespace {

void readLevels(const Args& args, const char* name, double levels[3]) {
  if (!args.has(name)) return;
  const std::vector<double> v = args.numbers(name, 3);
  // Stored one at a time: with 10, 300 and 0, the 10 is already in levels when 300 throws. The
  // half-written Scene is lost with the exception.
  for (int i = 0; i < 3; ++i) {
    if (v[i] < 0 || v[i] > 255) throw UsageError(std::string("--") + name + ": levels go from 0 to 255");
    levels[i] = v[i];
  }
}

}  // namespace

Scene readScene(const Args& args) {
  Scene scene;
  scene.markerWidth = args.number("width", 80.0);
  if (scene.markerWidth <= 0) throw UsageError("--width must be positive");

  const bool viewGiven =
      args.has("distance") || args.has("tilt") || args.has("tilt-axis") || args.has("roll") || args.has("offset");
  if (args.has("conv")) {
    if (viewGiven) throw UsageError("--conv replaces --distance, --tilt, --tilt-axis, --roll and --offset");
    const std::vector<double> m = args.numbers("conv", 12);
    // The twelve numbers are read row by row, so m[7] lands in conv[1][3] and m[11], the last, is
    // the t_z checked below.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) scene.conv[r][c] = m[r * 4 + c];
    if (scene.conv[2][3] <= 0) throw UsageError("--conv: the marker must be in front of the camera (t_z > 0)");
  } else {
    render::View view;
    view.distance = args.number("distance", 500.0);
    view.tiltDeg = args.number("tilt", 0.0);
    view.tiltAxisDeg = args.number("tilt-axis", 0.0);
    view.rollDeg = args.number("roll", 0.0);
    if (args.has("offset")) {
      const std::vector<double> offset = args.numbers("offset", 2);
      view.offsetX = offset[0];
      view.offsetY = offset[1];
    }
    if (view.distance <= 0) throw UsageError("--distance must be positive");
    if (std::fabs(view.tiltDeg) >= 90) throw UsageError("--tilt must lie between -90 and 90 degrees");
    render::convFromView(view, scene.conv);
  }

  // The picture's defects within what a camera shows, as the simulated cameras take
  // them: past these a frame is only noise, haze or black, and far past them the
  // arithmetic would leave what a float holds (or, for the blur, take minutes).
  render::Options& o = scene.options;
  o.noiseSigma = args.number("noise", 0.0);
  o.noiseSeed = static_cast<std::uint64_t>(args.integer("seed", 1));
  o.blurSigma = args.number("blur", 0.0);
  // Put as a negated in-range test so that NaN, for which both comparisons are false, is refused
  // too; testing for below 0 or above 255 would let it pass.
  if (!(o.noiseSigma >= 0 && o.noiseSigma <= 255)) throw UsageError("--noise goes from 0 to 255 levels");
  if (!(o.blurSigma >= 0 && o.blurSigma <= render::maxBlurSigma))
    throw UsageError("--blur goes from 0 to " + std::to_string(static_cast<int>(render::maxBlurSigma)) + " pixels");
  if (args.has("gradient")) {
    const std::vector<double> g = args.numbers("gradient", 2);
    for (double v : g)
      if (!(v >= -2 && v <= 2)) throw UsageError("--gradient: each part goes from -2 to 2");
    o.lightGradientX = g[0];
    o.lightGradientY = g[1];
  }
  readLevels(args, "background", o.background);
  readLevels(args, "ink", o.ink);
  readLevels(args, "paper", o.paper);
  o.supersampling = args.integer("supersampling", o.supersampling);
  if (o.supersampling < 1 || o.supersampling > 64) throw UsageError("--supersampling goes from 1 to 64");
  o.distortion = !args.has("no-distortion");
  return scene;
}

}  // namespace quorvel::tools

// The room's light and the camera's response to it, laid over a rendered frame: how
// bright the room is, a veil of stray light, a lamp to one side, the lens's darker
// corners, the sensor's noise that shows in the dark, and an auto-exposure that
// brings the picture's mean back with a lag. Changes of the light at given times
// (a lamp switched off and on again) are part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::cameras {

struct Light {
  double gain = 1.0;         // the room's brightness: every level times this
  double offset = 0.0;       // stray light added to every level (a washed-out picture)
  double falloff = 0.0;      // 0..1: the share of the light lost across the frame...
  double falloffDeg = 0.0;   // ...toward this direction (0 to the right, 90 down)
  double vignette = 0.0;     // 0..1: the share lost in the frame's corners (radius squared)
  double sensorNoise = 0.0;  // noise of the sensor in levels, before the exposure's gain
  // Auto-exposure: 0 is off; otherwise the picture's mean is steered to this level,
  // by a gain of at most exposureMaxGain, with the time constant exposureLagS.
  double exposureTarget = 0.0;
  double exposureLagS = 0.5;
  double exposureMaxGain = 4.0;
};

// From atS seconds after the camera starts running, the light is `light`.
struct LightStep {
  double atS = 0.0;
  Light light;
};

struct LightPlan {
  bool on = false;               // false: frames stay exactly as rendered
  Light light;                   // from the start
  std::vector<LightStep> steps;  // in time order
};

// One camera's light over a run: the exposure carries from frame to frame, so frames
// are lit in the order they are drawn.
class LightModel {
 public:
  explicit LightModel(LightPlan plan, std::uint64_t seed = 1) : plan_(std::move(plan)), seed_(seed) {}

  // Lights a top-down B, G, R, A frame in place; `seconds` is the frame's time since Run.
  void apply(unsigned char* bgra, int width, int height, long long index, double seconds);

  // The exposure's gain after the latest frame (1 without auto-exposure).
  double exposure() const { return exposure_; }
  const Light& lightAt(double seconds) const;
  // From `seconds` on the light is `light`; the plan's later steps no longer apply.
  void takeOver(double seconds, const Light& light);

 private:
  LightPlan plan_;
  std::uint64_t seed_;
  double exposure_ = 1.0;
  double lastSeconds_ = -1.0;
  // The light's factor per pixel, kept while the light and the size stay.
  std::vector<float> factor_;
  const Light* factorFor_ = nullptr;
  int factorWidth_ = 0, factorHeight_ = 0;
};

// Where a running camera hears of light changes made while it runs (light objects'
// texts, in order, after the `seen`-th, which it advances): the scenario's actions on
// the simulated machine; none where nothing changes the light from outside.
using LightChangeFeed = std::vector<std::string> (*)(std::size_t camera, std::size_t& seen);
void setLightChangeFeed(LightChangeFeed feed);
LightChangeFeed lightChangeFeed();

}  // namespace quorvel::cameras

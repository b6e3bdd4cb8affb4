#include "lights.h"

#include "cameras/light_model.h"
#include "clutter.h"
#include "runner.h"
#include "scenes.h"
#include "stats.h"

#include <opencv2/aruco.hpp>

#include <AR/ar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

using quorvel::cameras::Light;
using quorvel::cameras::LightModel;
using quorvel::cameras::LightPlan;
using quorvel::cameras::LightStep;

// The frames are the tool's ticks: ten a second.
constexpr double tickS = 0.1;
// A marker is found when its corners lie within this of the true ones.
constexpr double foundWithinPx = 5.0;

struct Room {
  const char* name;
  LightPlan plan;
};

LightPlan steady(Light light) {
  LightPlan plan;
  plan.on = true;
  plan.light = light;
  return plan;
}

Light gain(double g, double offset = 0) {
  Light l;
  l.gain = g;
  l.offset = offset;
  return l;
}

std::vector<Room> rooms() {
  Light side;
  side.falloff = 0.65;  // x 1.0 falling to x 0.35 across the frame
  Light vignette;
  vignette.vignette = 0.5;
  vignette.sensorNoise = 1.5;
  return {
      {"office, as rendered", LightPlan{}},
      {"dim room: x 0.45", steady(gain(0.45))},
      {"evening lamp: x 0.3", steady(gain(0.3))},
      {"bright window: x 1.6", steady(gain(1.6))},
      {"washed out: 0.5 v + 110", steady(gain(0.5, 110))},
      {"side light: x 1.0 to x 0.35", steady(side)},
      {"webcam vignette (0.5, noise 1.5)", steady(vignette)},
  };
}

// The lamp goes out after the first third and comes back after the second; the
// webcam's exposure (mean to 150 within about a second, at most x 4) and its
// sensor's noise are on throughout.
LightPlan lampOffAndOn(int frames) {
  LightPlan plan;
  plan.on = true;
  plan.light.exposureTarget = 150;
  plan.light.exposureLagS = 1.0;
  plan.light.sensorNoise = 1.5;
  Light off = plan.light;
  off.gain = 0.15;
  plan.steps = {{frames / 3 * tickS, off}, {2 * frames / 3 * tickS, plan.light}};
  return plan;
}

// Twelve poses as a new user tries the marker: 0.4 to 1.0 m, face-on and tilted, at
// varied roll.
std::vector<FrameSpec> poses(const ARParam& param) {
  std::vector<FrameSpec> out;
  std::uint64_t seed = 31000;
  int i = 0;
  for (double distance : {400.0, 600.0, 800.0, 1000.0})
    for (double tilt : {0.0, 25.0, 45.0}) {
      FrameSpec spec = stillFrames(param, distance, tilt, 15.0 * i++, 2, 1, seed++)[0];
      out.push_back(spec);
    }
  return out;
}

std::vector<std::uint8_t> renderLit(const render::Image& marker, const FrameSpec& spec, const ARParam& param,
                                    LightModel& light, long long index) {
  render::Frame frame = renderSpec(marker, spec, param);
  light.apply(frame.bgra.data(), frame.width, frame.height, index, index * tickS);
  return render::toBottomUpBgr24(frame);
}

struct Outcome {
  int found = 0, frames = 0;
  std::vector<bool> each;
  std::vector<double> detectMs;
};

// One detector through one sequence, its state carried from frame to frame as
// the tool's is; the frames of the sequence are lit in order.
Outcome runSequence(Detector& d, const render::Image& marker, const std::vector<FrameSpec>& specs,
                    const LightPlan& plan, const ARParam& param, int repetitions) {
  LightModel light(plan, 5);
  d.forget();
  Outcome o;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const std::vector<std::uint8_t> bytes = renderLit(marker, specs[i], param, light, static_cast<long long>(i));
    const GrabbedFrame frame{bytes.data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)};
    const FrameRecord r = runFrame(d, frame, &specs[i], param, true, repetitions);
    const bool found = r.found && r.cornerPx <= foundWithinPx;
    o.found += found;
    ++o.frames;
    o.each.push_back(found);
    o.detectMs.push_back(r.detectMs);
  }
  return o;
}

// Frames from `from` until the first found one (-1: never).
int framesUntilFound(const Outcome& o, int from) {
  for (int i = from; i < static_cast<int>(o.each.size()); ++i)
    if (o.each[i]) return i - from;
  return -1;
}

}  // namespace

void runLights(const std::string& patternPath, const std::map<MarkerKind, render::Image>& markers, const ARParam& param,
               int clutterFrames, int repetitions) {
  std::vector<std::unique_ptr<Detector>> detectors;
  detectors.push_back(makeOurs(patternPath, OursThreshold::fixed100, "ours@100"));
  detectors.push_back(makeOurs(patternPath, OursThreshold::automatic, "ours-auto"));
  detectors.push_back(makeOurs(patternPath, OursThreshold::histogram, "ours-histogram"));
  detectors.push_back(makeOurs(patternPath, OursThreshold::adaptive, "ours-adaptive"));
  detectors.push_back(makeAruco(cv::aruco::CORNER_REFINE_NONE, "aruco-default"));
  detectors.push_back(makeAprilTag(0.0, "apriltag"));
  for (auto& d : detectors) {
    d->setCamera(param);
    learnCornerOrder(*d, markers.at(d->marker()), param);
  }

  const std::vector<FrameSpec> twelve = poses(param);
  std::fprintf(stderr, "lights: %zu poses in each of %zu rooms\n", twelve.size(), rooms().size());
  std::printf(
      "\n== the marker in each room's light: %zu poses (0.4 to 1.0 m, face-on and tilted) at %dx%d, "
      "found / frames ==\n",
      twelve.size(), param.xsize, param.ysize);
  std::printf("%-34s", "light");
  for (auto& d : detectors) std::printf(" %14s", d->name().c_str());
  std::printf("\n");
  std::vector<Outcome> office(detectors.size());
  for (const Room& room : rooms()) {
    std::printf("%-34s", room.name);
    for (std::size_t k = 0; k < detectors.size(); ++k) {
      Detector& d = *detectors[k];
      const Outcome o = runSequence(d, markers.at(d.marker()), twelve, room.plan, param, 1);
      if (office[k].frames == 0) office[k] = o;
      char cell[32];
      std::snprintf(cell, sizeof cell, "%d/%d", o.found, o.frames);
      std::printf(" %14s", cell);
    }
    std::printf("\n");
  }

  // The lamp: 12 poses three times over, off for the middle third.
  std::vector<FrameSpec> sequence;
  for (int round = 0; round < 3; ++round) sequence.insert(sequence.end(), twelve.begin(), twelve.end());
  const int frames = static_cast<int>(sequence.size());
  const LightPlan lamp = lampOffAndOn(frames);
  std::printf("%-34s", "lamp off mid-sequence (AE 1 s)");
  std::vector<Outcome> lampRuns;
  for (auto& d : detectors) {
    lampRuns.push_back(runSequence(*d, markers.at(d->marker()), sequence, lamp, param, 1));
    char cell[32];
    std::snprintf(cell, sizeof cell, "%d/%d", lampRuns.back().found, lampRuns.back().frames);
    std::printf(" %14s", cell);
  }
  std::printf("\n%-34s", "  ticks to re-find: lamp off / on");
  for (const Outcome& o : lampRuns) {
    char cell[32];
    std::snprintf(cell, sizeof cell, "%d / %d", framesUntilFound(o, frames / 3), framesUntilFound(o, 2 * frames / 3));
    std::printf(" %14s", cell);
  }
  std::printf(
      "\n  (one frame a tick; the lamp leaves x 0.15 of the light, and the webcam's exposure brings the mean\n"
      "   back toward 150 with a 1 s lag, at most x 4; -1: not found again)\n");

  // The automatic threshold's false positives: the marker-free frames in one
  // sequence, so its search walks its ladder over them.
  std::printf("\n== the marker-free frames (%d, in one sequence): false positives ==\n", clutterFrames);
  for (auto& d : detectors) {
    if (d->marker() != MarkerKind::ours) continue;
    d->forget();
    int falsePositives = 0;
    for (int i = 0; i < clutterFrames; ++i) {
      const std::vector<std::uint8_t> bytes = clutterFrame(param.xsize, param.ysize, 90000 + i);
      const GrabbedFrame frame{bytes.data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)};
      falsePositives += runFrame(*d, frame, nullptr, param, true, 1).found;
    }
    std::printf("  %-16s %d\n", d->name().c_str(), falsePositives);
  }

  // Stability: one still pose with fresh sigma-8 noise every frame, continued as
  // the tool continues; the automatic level's range and the pose's spread.
  std::printf("\n== stability: 60 frames of one pose (0.5 m, 30 deg), sigma-8 noise each frame ==\n");
  const std::vector<FrameSpec> still = stillFrames(param, 500, 30, 20, 8, 60, 52000);
  for (auto& d : detectors) {
    if (d->marker() != MarkerKind::ours) continue;
    LightModel none(LightPlan{}, 1);
    d->forget();
    std::vector<double> x, y, z;
    int lowest = 256, highest = -1, found = 0;
    for (std::size_t i = 0; i < still.size(); ++i) {
      const std::vector<std::uint8_t> bytes = renderLit(markers.at(d->marker()), still[i], param, none, 0);
      const GrabbedFrame frame{bytes.data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)};
      const FrameRecord r = runFrame(*d, frame, &still[i], param, true, 1);
      if (d->name() == "ours-auto" && i > 0) {
        lowest = std::min(lowest, arGetAutoThreshold());
        highest = std::max(highest, arGetAutoThreshold());
      }
      if (!r.posed) continue;
      ++found;
      x.push_back(r.estimate.t[0]);
      y.push_back(r.estimate.t[1]);
      z.push_back(r.estimate.t[2]);
    }
    double spread = 0;
    for (const std::vector<double>* v : {&x, &y, &z}) {
      const double m = mean(*v);
      for (double e : *v) spread += (e - m) * (e - m);
    }
    spread = x.empty() ? NAN : std::sqrt(spread / x.size());
    std::printf("  %-16s found %d/%zu, position spread (RMS) %.3f mm", d->name().c_str(), found, still.size(), spread);
    if (highest >= 0) std::printf(", threshold %d..%d after the first frame", lowest, highest);
    std::printf("\n");
  }

  // The cost: the office sequence again, each frame timed `repetitions` times,
  // ours@100 and each of ours' other levels side by side in this run.
  std::printf("\n== the cost per frame against ours@100, office light, detection (median of %d runs a frame) ==\n",
              std::max(repetitions, 5));
  std::vector<double> medians;
  for (auto& d : detectors) {
    if (d->marker() != MarkerKind::ours) continue;
    const Outcome o = runSequence(*d, markers.at(d->marker()), twelve, LightPlan{}, param, std::max(repetitions, 5));
    medians.push_back(median(o.detectMs));
    std::printf("  %-16s %.3f ms  %.2fx\n", d->name().c_str(), medians.back(), medians.back() / medians.front());
  }
}

}  // namespace bench

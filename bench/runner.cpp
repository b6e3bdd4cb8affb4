/*
 * Times a detector's phases on one frame and scores its answer against the known pose. runFrame
 * repeats copy, convert, detect and pose, keeps the median of each, and passes the first
 * repetition's answer to score. Scoring compares corner k with true corner k, so learnCornerOrder
 * first shows the detector an almost face-on frame whose true corners are known.
 */
#include "runner.h"

#include "camera.h"

#include <render.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Sorts its own copy; an even count yields the upper of the two middle values, so {1, 2, 3, 4}
// gives 3. The vector must not be empty, so runFrame needs at least one repetition.
double middle(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The range error is signed and ignores direction: an estimate 510 mm away for a true 500 mm gives
// +2 %.
void poseErrors(const Pose& pose, const Pose& truth, double& positionMm, double& rangePct, double& rotationDeg) {
  const double d[3] = {pose.t[0] - truth.t[0], pose.t[1] - truth.t[1], pose.t[2] - truth.t[2]};
  positionMm = norm3(d);
  rangePct = (norm3(pose.t) - norm3(truth.t)) / norm3(truth.t) * 100.0;
  rotationDeg = rotationDistanceDeg(pose.R, truth.R);
}

void score(FrameRecord& record, const Result& result, const FrameSpec& truth, const ARParam& param) {
  if (!result.found) return;
  Vec2 expected[4];
  projectCorners(param, truth.truth, markerWidthMm, expected);
  double sum = 0, dx = 0, dy = 0;
  for (int k = 0; k < 4; ++k) {
    // The expected corners are in observed pixels, so ideal ones are distorted back before the two
    // are compared.
    const Vec2 seen = result.cornersIdeal ? toObserved(param, result.corners[k]) : result.corners[k];
    sum += std::hypot(seen.x - expected[k].x, seen.y - expected[k].y);
    dx += seen.x - expected[k].x;
    dy += seen.y - expected[k].y;
  }
  record.cornerPx = sum / 4;
  record.cornerDx = dx / 4;
  record.cornerDy = dy / 4;
  // Scored ahead of the posed check, so the ideal fit counts even when the default one gave no
  // pose.
  if (result.posedIdeal)
    poseErrors(result.poseIdeal, truth.truth, record.positionIdealMm, record.rangeIdealPct, record.rotationIdealDeg);
  if (!result.posed) return;
  poseErrors(result.pose, truth.truth, record.positionMm, record.rangePct, record.rotationDeg);
  Vec2 pinhole[4];
  projectPinhole(param, result.pose, markerWidthMm, pinhole);
  double align = 0;
  for (int k = 0; k < 4; ++k) align += std::hypot(pinhole[k].x - expected[k].x, pinhole[k].y - expected[k].y) / 4;
  record.alignPx = align;
}

}  // namespace

FrameRecord runFrame(Detector& detector, const GrabbedFrame& frame, const FrameSpec* truth, const ARParam& param,
                     bool continued, int repetitions) {
  FrameRecord record;
  if (truth) record.spec = *truth;
  std::vector<double> convert, detect, pose, copy;
  const std::size_t bytes = static_cast<std::size_t>(frame.stride) * frame.height;
  // Static, so later calls can reuse the allocation, and resized before any clock is read. All
  // calls share it, so they must not overlap.
  static std::vector<std::uint8_t> copied;
  copied.resize(bytes);
  for (int rep = 0; rep < repetitions; ++rep) {
    Result result;
    const auto c0 = Clock::now();
    std::memcpy(copied.data(), frame.bgr, bytes);
    const auto c1 = Clock::now();
    copy.push_back(ms(c0, c1));
    const auto t0 = Clock::now();
    detector.convert(frame);
    const auto t1 = Clock::now();
    const bool found = detector.detect(result);
    const auto t2 = Clock::now();
    if (found) detector.pose(result, continued);
    const auto t3 = Clock::now();
    convert.push_back(ms(t0, t1));
    detect.push_back(ms(t1, t2));
    pose.push_back(found ? ms(t2, t3) : 0.0);
    if (rep == 0) {
      // Runs after the last clock reading, which keeps it out of poseMs, and before score, which
      // reads the ideal pose.
      if (found) detector.extraPose(result);
      record.found = result.found;
      record.posed = result.posed;
      record.otherMarkers = result.otherMarkers;
      record.estimate = result.pose;
      if (truth) score(record, result, *truth, param);
    }
  }
  record.convertMs = middle(convert);
  record.detectMs = middle(detect);
  record.poseMs = middle(pose);
  record.memcpyMs = middle(copy);
  return record;
}

void learnCornerOrder(Detector& detector, const render::Image& marker, const ARParam& param) {
  const std::vector<FrameSpec> frontal = stillFrames(param, 500, 0.001, 0, 0, 1, 7);
  const std::vector<std::uint8_t> bytes = renderGrabbed(marker, frontal[0], param);
  const GrabbedFrame frame{bytes.data(), param.xsize, param.ysize, render::bgr24Stride(param.xsize)};
  detector.forget();
  detector.convert(frame);
  Result result;
  if (!detector.detect(result))
    throw std::runtime_error(detector.name() + ": does not find its marker face-on at 0.5 m");
  Vec2 truth[4];
  projectCorners(param, frontal[0].truth, markerWidthMm, truth);
  // Only the true corners are handed over, so the detector must still hold its own from the detect
  // call above; forget may come only afterwards.
  detector.learnCornerOrder(truth);
  detector.forget();
}

}  // namespace bench

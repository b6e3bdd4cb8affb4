/*
 * Works out where the camera stands at a given moment and whether a pose keeps the whole marker in
 * frame. A scene source turns the view from viewAt into a matrix, which markerVisible then
 * projects corner by corner. Neither keeps state, so frames can be computed in any order.
 */
#include "cameras/scene_pose.h"

#include <algorithm>
#include <cmath>

#include "lens.h"

namespace quorvel::cameras {

render::View viewAt(const SceneConfig& scene, double seconds) {
  if (scene.motion != Motion::orbit) return scene.view;
  const Orbit& o = scene.orbit;
  // Each round begins with the camera held still for restS at the round's first pose.
  const double into = o.restS > 0 ? std::max(0.0, std::fmod(seconds, o.periodS + o.restS) - o.restS) : seconds;
  // With a 12 s period and 3 s rest, 21 s gives into = 3, a quarter turn, where the default
  // distance peaks at 620.
  const double turn = 2.0 * M_PI * std::fmod(into / o.periodS, 1.0);
  render::View v = scene.view;
  const double middle = (o.distanceMin + o.distanceMax) / 2, swing = (o.distanceMax - o.distanceMin) / 2;
  v.distance = middle + swing * std::sin(turn);
  v.tiltDeg = o.tiltMaxDeg * (1.0 - std::cos(turn)) / 2.0;
  v.tiltAxisDeg = o.azimuthDeg + 360.0 * turn / (2.0 * M_PI);
  v.rollDeg = scene.view.rollDeg + o.rollMaxDeg * std::sin(turn);
  v.offsetX = scene.view.offsetX + o.swayMm * std::sin(turn);
  v.offsetY = scene.view.offsetY + o.swayMm * std::sin(2.0 * turn) / 2.0;
  return v;
}

bool markerVisible(const SceneConfig& scene, const double conv[3][4]) {
  const ARParam& p = scene.param;
  const render::Lens lens = render::lensFrom(p.dist_factor, scene.options.distortion);
  const double h = scene.markerWidth / 2;
  const double corners[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
  for (const auto& c : corners) {
    double cam[3];
    // The corners lie in the marker's z = 0 plane, so conv's third column drops out.
    for (int r = 0; r < 3; ++r) cam[r] = conv[r][0] * c[0] + conv[r][1] * c[1] + conv[r][3];
    // Behind the camera, the division below could still land a corner inside the frame.
    if (cam[2] <= 0) return false;
    double ideal[3];
    for (int r = 0; r < 3; ++r)
      ideal[r] = p.mat[r][0] * cam[0] + p.mat[r][1] * cam[1] + p.mat[r][2] * cam[2] + p.mat[r][3];
    double ox, oy;
    render::idealToObserved(lens, ideal[0] / ideal[2], ideal[1] / ideal[2], ox, oy);
    // The negated form also rejects NaN coordinates.
    if (!(ox >= 0 && oy >= 0 && ox <= p.xsize - 1 && oy <= p.ysize - 1)) return false;
  }
  return true;
}

}  // namespace quorvel::cameras

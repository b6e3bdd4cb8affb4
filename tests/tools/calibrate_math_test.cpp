// The calibration's arithmetic on exact synthetic corners, without rendering: the
// closed form recovers a pinhole exactly, the refinement recovers the lens from a
// rough start, and the scale choices change the file but never the projection.
#include "board/board.h"
#include "board_scenes.h"
#include "camera_model.h"
#include "closed_form.h"
#include "refine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace quorvel::calib;
namespace board = quorvel::board;

Camera camera(double fx, double fy, double cx, double cy, double x0, double y0, double f) {
  Camera c;
  c.fx = fx, c.fy = fy, c.cx = cx, c.cy = cy, c.x0 = x0, c.y0 = y0, c.f = f, c.s = 1;
  return c;
}

// Every board corner of `views` poses, seen exactly through `c`.
void exactCorners(const Camera& c, int views, std::vector<PhotoCorners>& photos, std::vector<Pose>& poses) {
  std::mt19937 rng(5);
  ARParam nominal = toParam(c, 1280, 720);
  for (int i = 0; i < views; ++i) {
    double conv[3][4];
    boardscenes::viewConv(nominal, i, views, rng, conv);
    Pose pose;
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) pose.R[r][k] = conv[r][k];
      pose.t[r] = conv[r][3];
    }
    PhotoCorners corners;
    for (int m = 0; m < board::markerCount; ++m)
      for (int k = 0; k < 4; ++k) {
        const auto b = board::markerCorner(m, k);
        Point2 p;
        ASSERT_TRUE(project(c, pose, b[0], b[1], p));
        corners.push_back({b[0], b[1], p.x, p.y, m});
      }
    photos.push_back(corners);
    poses.push_back(pose);
  }
}

TEST(CalibrationMath, ClosedFormRecoversAPinholeExactly) {
  const Camera truth = camera(1050, 1046, 652.5, 351.25, 652.5, 351.25, 0);
  std::vector<PhotoCorners> photos;
  std::vector<Pose> poses;
  exactCorners(truth, 8, photos, poses);
  std::vector<Homography> hs;
  for (const PhotoCorners& p : photos) hs.push_back(*fitHomography(p));
  const auto c = pinholeFromHomographies(hs, 1280, 720);
  ASSERT_TRUE(c.has_value());
  EXPECT_NEAR(c->fx, truth.fx, 1e-6 * truth.fx);
  EXPECT_NEAR(c->fy, truth.fy, 1e-6 * truth.fy);
  EXPECT_NEAR(c->cx, truth.cx, 1e-5);
  EXPECT_NEAR(c->cy, truth.cy, 1e-5);
  const Pose pose = poseFromHomography(*c, hs[3]);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(pose.t[r], poses[3].t[r], 1e-6 * std::fabs(poses[3].t[2]));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pose.R[r][k], poses[3].R[r][k], 1e-9);
  }
  // One homography, or face-on ones only, leave the focal length open.
  EXPECT_FALSE(pinholeFromHomographies({hs[0]}, 1280, 720).has_value());
}

TEST(CalibrationMath, RefinementRecoversTheLensFromTheClosedFormStart) {
  struct Case {
    Camera truth;
  } cases[] = {
      {camera(1050, 1046, 652.5, 351.25, 648.0, 356.0, 4.0)},  // barrel, centre off the principal point
      {camera(980, 985, 631.0, 368.0, 631.0, 368.0, -2.5)},    // pincushion
      {camera(1200, 1200, 640.0, 360.0, 640.0, 360.0, 0.0)},   // no distortion: the centre has nothing to go by
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.truth.f);
    std::vector<PhotoCorners> photos;
    std::vector<Pose> truePoses;
    exactCorners(c.truth, 10, photos, truePoses);
    std::vector<Homography> hs;
    for (const PhotoCorners& p : photos) hs.push_back(*fitHomography(p));
    Camera start = *pinholeFromHomographies(hs, 1280, 720);
    std::vector<Pose> poses;
    for (const Homography& H : hs) poses.push_back(poseFromHomography(start, H));
    start.f = lensFactorByLeastSquares(start, poses, photos);
    const Refined fit = refine(photos, start, poses);
    // Exact but for the refinement's weak pull of the distortion centre toward
    // the principal point, which may cost a few millionths of a pixel.
    EXPECT_LT(fit.rms, 1e-5);
    EXPECT_NEAR(fit.camera.fx, c.truth.fx, 1e-6 * c.truth.fx);
    EXPECT_NEAR(fit.camera.fy, c.truth.fy, 1e-6 * c.truth.fy);
    EXPECT_NEAR(fit.camera.cx, c.truth.cx, 1e-3);
    EXPECT_NEAR(fit.camera.cy, c.truth.cy, 1e-3);
    EXPECT_NEAR(fit.camera.f, c.truth.f, 1e-5);
    // Without distortion the centre stays where the pull holds it.
    EXPECT_NEAR(fit.camera.x0, c.truth.x0, 1e-2);
    EXPECT_NEAR(fit.camera.y0, c.truth.y0, 1e-2);
  }
}

TEST(CalibrationMath, ScaleChoicesChangeTheFileButNotTheProjection) {
  const Camera c = camera(752.6, 750.1, 321.7, 237.8, 320.9, 241.2, 14.5);
  Camera scaled = c;
  scaled.s = 1.0035;  // the shipped file's form of a camera
  const ARParam reference = toParam(withUnitScale(scaled), 640, 480);
  for (const Camera& form :
       {withTrackerScale(scaled, 640, 480), withUnitScale(withTrackerScale(scaled, 640, 480)), scaled}) {
    SCOPED_TRACE(form.s);
    EXPECT_LT(boardscenes::projectionGap(reference, boardscenes::fileProjector(toParam(form, 640, 480))), 1e-9);
  }
  // Barrel distortion shrinks the picture toward the edges; spreading the pinhole's
  // miss over the frame takes a scale above 1.
  EXPECT_GT(withTrackerScale(c, 640, 480).s, 1.005);
  EXPECT_LT(withTrackerScale(c, 640, 480).s, 1.02);
  EXPECT_DOUBLE_EQ(withTrackerScale(camera(700, 700, 320, 240, 320, 240, 0), 640, 480).s, 1.0);
}

TEST(CalibrationMath, ALensThatFoldsInsideTheFrameIsTold) {
  // The fold's observed radius is 2 / (3 sqrt(3 p)): at f = 150 about 314 px,
  // inside a 640 x 480 frame's corners (400 px from the centre) but not its sides.
  EXPECT_TRUE(foldsInside(camera(700, 700, 320, 240, 320, 240, 150), 640, 480));
  EXPECT_FALSE(foldsInside(camera(700, 700, 320, 240, 320, 240, 60), 640, 480));
  EXPECT_FALSE(foldsInside(camera(700, 700, 320, 240, 320, 240, -150), 640, 480));
}

}  // namespace

// The pose guard on corner sets whose answer is known: which poses are sent, which
// are refused as not seen.
#include <gtest/gtest.h>

#include <AR/ar.h>

#include <cmath>
#include <cstring>

#include "tracking/pose_guard.h"
#include "tracking/track_pose.h"
#include "tracking/tracker.h"
#include "tracking_fixture.h"

namespace {

constexpr double width = 80.0, focal = 700.0;

// A 640 x 480 camera whose lens bends by `distortion` (the file's factor) about
// the middle of the frame.
void useCamera(double distortion) {
  ARParam p{};
  p.xsize = 640;
  p.ysize = 480;
  const double mat[3][4] = {{focal, 0, 320, 0}, {0, focal, 240, 0}, {0, 0, 1, 0}};
  std::memcpy(p.mat, mat, sizeof mat);
  const double dist[4] = {320, 240, distortion, 1};
  std::memcpy(p.dist_factor, dist, sizeof dist);
  ASSERT_EQ(arInitCparam(&p), 0);
}

// A lens-free camera, so the corners given are the corners fitted.
void usePinhole() { useCamera(0); }

// Marker-to-camera transform: tilted by `tilt` degrees about the axis at `axis`
// degrees in the marker plane, `distance` mm in front of the camera, `off` mm to
// the side.
void truthPose(double distance, double tilt, double axis, double off, double conv[3][4]) {
  const double a = axis * M_PI / 180, t = tilt * M_PI / 180;
  const double k[3] = {std::cos(a), std::sin(a), 0};
  const double c = std::cos(t), s = std::sin(t);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double K = i == j ? 0
                              : (i == 0 && j == 1   ? -k[2]
                                 : i == 0 && j == 2 ? k[1]
                                 : i == 1 && j == 0 ? k[2]
                                 : i == 1 && j == 2 ? -k[0]
                                 : i == 2 && j == 0 ? -k[1]
                                                    : k[0]);
      conv[i][j] = (i == j ? c : 0) + s * K + (1 - c) * k[i] * k[j];
    }
  conv[0][3] = off;
  conv[1][3] = -0.5 * off;
  conv[2][3] = distance;
}

// The marker as the library reports it: ideal corners in its model order, with
// a fixed, repeatable scatter of `noise` px and one corner moved by `moved` px.
ARMarkerInfo markerSeen(const double conv[3][4], double noise, double moved) {
  static const double scatter[4][2] = {{0.9, -0.4}, {-0.7, 0.8}, {0.3, 1.0}, {-1.0, -0.6}};
  ARMarkerInfo m{};
  m.id = 0;
  m.cf = 0.9;
  m.dir = 0;
  const double h = width / 2, model[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
  for (int k = 0; k < 4; ++k) {
    double p[3];
    for (int r = 0; r < 3; ++r) p[r] = conv[r][0] * model[k][0] + conv[r][1] * model[k][1] + conv[r][3];
    m.vertex[k][0] = focal * p[0] / p[2] + 320 + noise * scatter[k][0] + (k == 2 ? moved : 0);
    m.vertex[k][1] = focal * p[1] / p[2] + 240 + noise * scatter[k][1] + (k == 2 ? 0.6 * moved : 0);
  }
  return m;
}

TEST(PoseGuard, SendsWhatTheCornersDecideAndRefusesWhatTheyCannot) {
  usePinhole();
  struct Case {
    const char* what;
    double distance, tilt, axis, off, noise, moved;
    bool sent;
  } cases[] = {
      // The corners decide: the other branch fits far worse.
      {"near and tilted", 500, 40, 30, 60, 0.05, 0, true},
      {"steep", 800, 65, 110, -120, 0.1, 0, true},
      // Face-on: both branches fit alike but lie within a few
      // degrees of each other, so either is the same answer...
      {"face-on at 1.2 m", 1200, 2, 200, 0, 0.05, 0, true},
      // ...unless the noise tilts both far off: a third of a pixel on a 22 px
      // marker puts either branch about 15 degrees from the truth.
      {"far, face-on and noisy", 2500, 2, 200, 0, 0.3, 0, false},
      // Small and tilted: the two branches, about 60 degrees apart, fit the
      // corners within noise of each other; four corners cannot say which.
      {"far and tilted", 2500, 30, 70, 150, 0.3, 0, false},
      // A corner found far off: the corners are no square in perspective.
      {"a corner 6 px off", 600, 25, 45, 0, 0.05, 6.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double truth[3][4], conv[3][4], centre[2] = {0, 0};
    truthPose(c.distance, c.tilt, c.axis, c.off, truth);
    ARMarkerInfo m = markerSeen(truth, c.noise, c.moved);
    const double err = arGetTransMat(&m, centre, width, conv);
    ASSERT_GE(err, 0.0);
    const PoseVerdict v = judgePose(&m, centre, width, conv, err, true);
    EXPECT_EQ(v != PoseVerdict::doubtful, c.sent)
        << "fit error " << err << ", verdict " << int(v) << ", " << rotationApartDeg(conv, truth) << " degrees off";
    if (v != PoseVerdict::doubtful) EXPECT_LT(rotationApartDeg(conv, truth), 10.0);
  }
}

TEST(PoseGuard, AContinuedPoseIsJudgedByItsFitAlone) {
  // The continued estimate has the previous frame's branch behind it; an
  // ambiguous one stays sent, a poor fit does not, and neither does an error
  // that is not a number.
  usePinhole();
  double truth[3][4], conv[3][4], centre[2] = {0, 0};
  truthPose(2500, 30, 70, 150, truth);
  ARMarkerInfo m = markerSeen(truth, 0.3, 0);
  const double err = arGetTransMatCont(&m, truth, centre, width, conv);
  ASSERT_GE(err, 0.0);
  EXPECT_EQ(judgePose(&m, centre, width, conv, err, false), PoseVerdict::sure);
  EXPECT_EQ(judgePose(&m, centre, width, conv, NAN, false), PoseVerdict::doubtful);
  double near[3][4];
  truthPose(600, 25, 45, 0, near);
  ARMarkerInfo off = markerSeen(near, 0.05, 6.0);
  const double offErr = arGetTransMatCont(&off, near, centre, width, conv);
  EXPECT_GT(offErr, 1.0);
  EXPECT_EQ(judgePose(&off, centre, width, conv, offErr, false), PoseVerdict::doubtful);
}

TEST(PoseGuard, ALensThatBendsDoesNotMakeExactCornersDoubtful) {
  // Fitted to the frame as the lens shows it, a plain pinhole misses a big marker's
  // corners by more than a pixel through a strongly bending lens, however exactly
  // they were found: that pose is still sent, while a corner found far off is not.
  useCamera(80);
  ASSERT_EQ(arFittingMode, AR_FITTING_TO_INPUT);
  for (const double moved : {0.0, 10.0}) {
    SCOPED_TRACE(moved);
    // 0.3 m away, off to the side: the marker's corners lie 70 to 260 px from the
    // lens's centre, all inside the frame.
    double truth[3][4], conv[3][4], centre[2] = {0, 0};
    truthPose(300, 40, 30, 60, truth);
    ARMarkerInfo m = markerSeen(truth, 0, moved);
    const double err = arGetTransMat(&m, centre, width, conv);
    ASSERT_GT(err, 1.0);
    const PoseVerdict v = judgePose(&m, centre, width, conv, err, true);
    EXPECT_EQ(v == PoseVerdict::doubtful, moved > 0) << "fit error " << err;
    if (v != PoseVerdict::doubtful) EXPECT_LT(rotationApartDeg(conv, truth), 10.0);
  }
  ASSERT_EQ(arFittingMode, AR_FITTING_TO_INPUT);
}

TEST(PoseGuard, TheToolSendsNotSeenUntilASightingDecidesThenKeepsItsBranch) {
  usePinhole();
  trackingtest::resetMarkerTracker();
  markerTracker.patternId = 0;
  markerTracker.markerWidth = width;
  double far[3][4], near[3][4];
  truthPose(2500, 30, 70, 150, far);
  truthPose(500, 30, 70, 60, near);
  ARMarkerInfo farSeen = markerSeen(far, 0.3, 0), nearSeen = markerSeen(near, 0.05, 0);
  CameraPose pose;

  poseFromMarkers(&farSeen, 1, &pose);
  EXPECT_EQ(std::memcmp(&pose, &unseenPose, sizeof pose), 0) << "a first sighting the corners cannot decide";
  EXPECT_EQ(markerTracker.continuityFlag, 0);
  EXPECT_EQ(markerTracker.markerIndex, -1);

  poseFromMarkers(&nearSeen, 1, &pose);
  EXPECT_NE(std::memcmp(&pose, &unseenPose, sizeof pose), 0);
  EXPECT_EQ(markerTracker.continuityFlag, 1);
  EXPECT_LT(rotationApartDeg(markerTracker.lastTransform, near), 2.0);

  // Moved away: the same corners as before, now continued from a decided branch.
  poseFromMarkers(&farSeen, 1, &pose);
  EXPECT_NE(std::memcmp(&pose, &unseenPose, sizeof pose), 0);
  EXPECT_EQ(markerTracker.continuityFlag, 1);
  EXPECT_LT(rotationApartDeg(markerTracker.lastTransform, far), 10.0);
  trackingtest::resetMarkerTracker();
}

}  // namespace

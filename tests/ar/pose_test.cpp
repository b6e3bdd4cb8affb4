// Pose from a square: exact corners, fitting modes, continuation, and rendered
// sequences (accuracy, branch keeping, jitter).
#include <AR/ar.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "test_camera.h"
#include "test_marker.h"

namespace {

using namespace artest;
using quorvel::render::convFromView;
using quorvel::render::Frame;
using quorvel::render::View;

// Ideal image of marker point (X, Y).
void project(const ARParam& p, const double conv[3][4], double X, double Y, double& u, double& v) {
  double c[3];
  for (int r = 0; r < 3; ++r) c[r] = conv[r][0] * X + conv[r][1] * Y + conv[r][3];
  u = (p.mat[0][0] * c[0] + p.mat[0][1] * c[1] + p.mat[0][2] * c[2]) / c[2];
  v = (p.mat[1][1] * c[1] + p.mat[1][2] * c[2]) / c[2];
}

// The square a perfect detector reports for a pose: the corner that is the
// pattern's top-left sits at vertex[(4 - dir) % 4], the rest clockwise on screen.
ARMarkerInfo exactSquare(const ARParam& p, const double conv[3][4], int dir, double width, double cx = 0.0,
                         double cy = 0.0) {
  ARMarkerInfo m{};
  m.dir = dir;
  m.id = 0;
  m.cf = 1.0;
  const double h = width / 2;
  const double mx[4] = {-h, h, h, -h}, my[4] = {h, h, -h, -h};
  for (int k = 0; k < 4; ++k)
    project(p, conv, cx + mx[k], cy + my[k], m.vertex[(4 - dir + k) % 4][0], m.vertex[(4 - dir + k) % 4][1]);
  return m;
}

void expectPose(const double got[3][4], const double want[3][4], double rotTol, double transTol) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], want[i][j], rotTol) << i << "," << j;
    EXPECT_NEAR(got[i][3], want[i][3], transTol) << i;
  }
}

class Pose : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = arFittingMode;
    use(pinhole(640, 480, 760.0));
  }
  void TearDown() override {
    arFittingMode = saved;
    for (int i = 0; i < AR_PATT_NUM_MAX; ++i) arFreePatt(i);
  }
  void use(ARParam p) {
    param = p;
    ASSERT_EQ(arInitCparam(&param), 0);
  }
  ARParam param;
  int saved = 0;
};

const View poses[] = {
    {500, 30, 0, 10, 20, -10},    {300, 60, 120, -30, 0, 0}, {800, 20, 30, 200, 50, 40},
    {1000, 10, 80, 45, -100, 60}, {400, 0.5, 0, 0, 0, 0},
};

TEST_F(Pose, ExactCornersGiveTheExactPoseInEveryOrientation) {
  for (int mode : {AR_FITTING_TO_IDEAL, AR_FITTING_TO_INPUT}) {
    arFittingMode = mode;
    for (const View& v : poses)
      for (int dir = 0; dir < 4; ++dir) {
        double truth[3][4], conv[3][4], centre[2] = {0, 0};
        convFromView(v, truth);
        ARMarkerInfo m = exactSquare(param, truth, dir, 80.0);
        const double err = arGetTransMat(&m, centre, 80.0, conv);
        EXPECT_GE(err, 0.0);
        EXPECT_LT(err, 1e-10);
        expectPose(conv, truth, 1e-7, 1e-5);
      }
  }
}

TEST_F(Pose, CentreOffsetMovesTheMarkerOrigin) {
  arFittingMode = AR_FITTING_TO_IDEAL;
  double truth[3][4], conv[3][4], centre[2] = {15.0, -25.0};
  convFromView({500, 35, 10, 20, 0, 0}, truth);
  // The printed square sits at (15, -25) in marker coordinates.
  ARMarkerInfo m = exactSquare(param, truth, 1, 60.0, centre[0], centre[1]);
  EXPECT_LT(arGetTransMat(&m, centre, 60.0, conv), 1e-10);
  expectPose(conv, truth, 1e-7, 1e-5);
}

TEST_F(Pose, FittingToTheInputFollowsTheDistortedCorners) {
  // With a real lens the two modes fit different corners: to the ideal ones the
  // pose is exact; to the re-distorted ones a pinhole can only approximate them.
  use(webcam640());
  double truth[3][4], ideal[3][4], input[3][4], centre[2] = {0, 0};
  convFromView({500, 30, 0, 10, 60, -40}, truth);
  ARMarkerInfo m = exactSquare(param, truth, 2, 80.0);
  arFittingMode = AR_FITTING_TO_IDEAL;
  EXPECT_LT(arGetTransMat(&m, centre, 80.0, ideal), 1e-10);
  expectPose(ideal, truth, 1e-7, 1e-5);
  arFittingMode = AR_FITTING_TO_INPUT;
  const double err = arGetTransMat(&m, centre, 80.0, input);
  EXPECT_GT(err, 0.0);
  EXPECT_LT(err, 1.0);
  // The lens moves the corners by pixels here, so the poses differ clearly.
  double shift = 0;
  for (int i = 0; i < 3; ++i) shift = std::max(shift, std::fabs(input[i][3] - ideal[i][3]));
  EXPECT_GT(shift, 0.4);
  EXPECT_GT(rotationDiffDeg(input, ideal), 0.5);
  // Reprojected through the pinhole, the pose lands on the observed corners.
  for (int k = 0; k < 4; ++k) {
    const double h = 40.0, mx[4] = {-h, h, h, -h}, my[4] = {h, h, -h, -h};
    double u, v, ou, ov;
    project(param, input, mx[k], my[k], u, v);
    const double* vx = m.vertex[(4 - 2 + k) % 4];
    arParamIdeal2Observ(param.dist_factor, vx[0], vx[1], &ou, &ov);
    EXPECT_NEAR(u, ou, 1.0);
    EXPECT_NEAR(v, ov, 1.0);
  }
}

TEST_F(Pose, FailedEstimatesLeaveTheOutputAlone) {
  ARMarkerInfo bad{};
  for (auto& v : bad.vertex) v[0] = v[1] = std::numeric_limits<double>::quiet_NaN();
  double conv[3][4], centre[2] = {0, 0};
  for (auto& row : conv)
    for (double& x : row) x = 7.0;
  EXPECT_EQ(arGetTransMat(&bad, centre, 80.0, conv), -1.0);
  EXPECT_EQ(conv[1][3], 7.0);

  // Continuation whose own fit and fresh fallback both fail: nothing is copied.
  double prev[3][4];
  convFromView({500, 30, 0, 0, 0, 0}, prev);
  EXPECT_EQ(arGetTransMatCont(&bad, prev, centre, 80.0, conv), -1.0);
  EXPECT_EQ(conv[2][0], 7.0);

  // All corners in one point: no square, no estimate.
  ARMarkerInfo point{};
  for (auto& v : point.vertex) {
    v[0] = 300;
    v[1] = 200;
  }
  EXPECT_EQ(arGetTransMat(&point, centre, 80.0, conv), -1.0);
  EXPECT_EQ(conv[0][0], 7.0);
}

TEST_F(Pose, ContinuationFromAnyStartEndsAtTheBestFit) {
  arFittingMode = AR_FITTING_TO_IDEAL;
  double truth[3][4], centre[2] = {0, 0};
  convFromView({450, 40, 60, 25, 30, 20}, truth);
  ARMarkerInfo m = exactSquare(param, truth, 3, 80.0);
  double fresh[3][4];
  const double freshErr = arGetTransMat(&m, centre, 80.0, fresh);

  double turned[3][4];
  convFromView({450, 40, 60, 115, 30, 20}, turned);                            // 90 degrees off in the plane
  const double identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 400}};  // facing away
  const double zero[3][4] = {};                                                // never set
  const double(*starts[])[3][4] = {&truth, &turned, &identity, &zero};
  for (const auto* start : starts) {
    double prev[3][4];
    std::memcpy(prev, *start, sizeof prev);
    // Previous and result in the same array, as callers do.
    const double err = arGetTransMatCont(&m, prev, centre, 80.0, prev);
    EXPECT_LE(err, freshErr + 1e-9);
    expectPose(prev, truth, 1e-6, 1e-4);
  }
}

TEST_F(Pose, ContinuationDoesNotCarryAWrongBranchOn) {
  // A small tilted marker: its other branch (tilted the other way about the
  // same line) is a local fit within the continuation's error limit, so a
  // continuation that started there would stay there without a fresh look.
  arFittingMode = AR_FITTING_TO_IDEAL;
  double truth[3][4], mirrored[3][4], centre[2] = {0, 0};
  convFromView({1500, 35, 20, 10, 0, 0}, truth);
  convFromView({1500, -35, 20, 10, 0, 0}, mirrored);
  ARMarkerInfo m = exactSquare(param, truth, 1, 80.0);
  double conv[3][4];
  arGetTransMatCont(&m, mirrored, centre, 80.0, conv);
  EXPECT_LT(rotationDiffDeg(conv, truth), 0.5);
}

// Renders a still marker for a number of noisy frames and tracks it continuously.
struct Track {
  std::vector<std::array<double, 12>> poses;
  double maxStep = 0;  // largest frame-to-frame rotation, degrees
};

Track trackStill(const ARParam& param, const View& view, int frames, double noise) {
  TempFile file("track.patt");
  const Image marker = seededMarker(11);
  const int id = loadMarkerPattern(marker, file);
  double truth[3][4];
  convFromView(view, truth);
  Track track;
  double last[3][4];
  bool tracking = false;
  for (int i = 0; i < frames; ++i) {
    Frame f;
    quorvel::render::renderMarker(marker, 80.0, truth, param, cameraLook(noise, 100 + i), f);
    ARMarkerInfo* info;
    int num = 0;
    arDetectMarker(f.bgra.data(), 100, &info, &num);
    int k = -1;
    for (int j = 0; j < num; ++j)
      if (info[j].id == id && info[j].cf >= 0.5 && (k < 0 || info[j].cf > info[k].cf)) k = j;
    if (k < 0) {
      tracking = false;
      continue;
    }
    double centre[2] = {0, 0}, before[3][4];
    std::memcpy(before, last, sizeof last);
    if (tracking) {
      arGetTransMatCont(&info[k], last, centre, 80.0, last);
      track.maxStep = std::max(track.maxStep, rotationDiffDeg(before, last));
    } else {
      arGetTransMat(&info[k], centre, 80.0, last);
      tracking = true;
    }
    std::array<double, 12> p;
    std::memcpy(p.data(), last, sizeof last);
    track.poses.push_back(p);
  }
  arFreePatt(id);
  return track;
}

TEST_F(Pose, RenderedViewsAreAccurate) {
  // A distorting webcam lens, fitted in ideal coordinates, and a pinhole fitted to
  // the input: range within 0.3 % and rotation within 0.5 degrees.
  struct Case {
    bool lens;
    View view;
  } cases[] = {
      {true, {500, 30, 0, 10, 20, -10}},     {true, {800, 20, 30, 200, 50, 40}}, {true, {300, 60, 120, -30, 0, 0}},
      {false, {600, 25, 200, 45, -80, -50}}, {false, {800, 45, 90, 5, 0, 0}},    {false, {400, 20, 10, 300, 60, 30}},
  };
  for (const Case& c : cases) {
    use(c.lens ? webcam640() : pinhole(640, 480, 760.0));
    arFittingMode = c.lens ? AR_FITTING_TO_IDEAL : AR_FITTING_TO_INPUT;
    const Track t = trackStill(param, c.view, 1, 0.0);
    ASSERT_EQ(t.poses.size(), 1u) << c.view.distance;
    double got[3][4], truth[3][4];
    std::memcpy(got, t.poses[0].data(), sizeof got);
    convFromView(c.view, truth);
    EXPECT_NEAR(rangeOf(got) / rangeOf(truth), 1.0, 0.003) << c.view.distance << " " << c.view.tiltDeg;
    EXPECT_LT(rotationDiffDeg(got, truth), 0.5) << c.view.distance << " " << c.view.tiltDeg;
  }
}

TEST_F(Pose, StillNoisyMarkerStaysOnItsBranchAndJittersLittle) {
  struct Case {
    View view;
    double maxPosStd, maxRotStd;  // mm, degrees
  } cases[] = {
      {{500, 30, 0, 15, 10, 5}, 0.3, 0.2},
      {{500, 0, 0, 0, 0, 0}, 1.0, 1.0},     // frontal: the ambiguity is at its worst
      {{700, 4, 45, 30, 20, 0}, 1.5, 1.5},  // nearly frontal, farther
  };
  for (const Case& c : cases) {
    const Track t = trackStill(param, c.view, 30, 8.0);
    ASSERT_EQ(t.poses.size(), 30u);
    EXPECT_LT(t.maxStep, 10.0) << c.view.tiltDeg;  // no flip between branches
    double mean[12] = {};
    for (const auto& p : t.poses)
      for (int i = 0; i < 12; ++i) mean[i] += p[i] / t.poses.size();
    double pos = 0, rot = 0;
    for (const auto& p : t.poses) {
      for (int i : {3, 7, 11}) pos = std::max(pos, std::fabs(p[i] - mean[i]));
      double a[3][4], m[3][4];
      std::memcpy(a, p.data(), sizeof a);
      std::memcpy(m, mean, sizeof m);
      rot += std::pow(rotationDiffDeg(a, m), 2);
    }
    double posVar[3] = {};
    for (const auto& p : t.poses)
      for (int k = 0; k < 3; ++k) posVar[k] += std::pow(p[4 * k + 3] - mean[4 * k + 3], 2) / t.poses.size();
    const double posStd = std::sqrt(std::max({posVar[0], posVar[1], posVar[2]}));
    EXPECT_LT(posStd, c.maxPosStd) << c.view.tiltDeg;
    EXPECT_LT(std::sqrt(rot / t.poses.size()), c.maxRotStd) << c.view.tiltDeg;
  }
}

}  // namespace

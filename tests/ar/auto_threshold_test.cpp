// The automatic threshold: the frame's histogram level, the marker's own middle
// level, and arDetectMarkerAuto following a light that changes.
#include "../../ar/src/auto_threshold.h"

#include <AR/ar.h>

#include <gtest/gtest.h>

#include "test_camera.h"
#include "test_marker.h"

namespace {

using namespace artest;
using quorvel::render::convFromView;
using quorvel::render::Frame;
using quorvel::render::Options;
using quorvel::render::renderMarker;
using quorvel::render::View;

class AutoThreshold : public ::testing::Test {
 protected:
  void SetUp() override {
    param = pinhole(640, 480, 760.0);
    ASSERT_EQ(arInitCparam(&param), 0);
    id = loadMarkerPattern(marker, file);
    ASSERT_GE(id, 0);
    forget();
  }
  void TearDown() override {
    for (int i = 0; i < AR_PATT_NUM_MAX; ++i) arFreePatt(i);
    forget();
  }
  void forget() {
    Canvas blank(640, 480);
    ARMarkerInfo* info;
    int num;
    for (int i = 0; i < 3; ++i) arDetectMarker(blank.bgra.data(), 100, &info, &num);
    arResetAutoThreshold();
  }
  // The marker at a fixed pose, its print and the room at the given levels.
  Frame render(double ink, double paper, double background, double gradientX = 0.0, double offsetX = 0.0,
               std::uint64_t seed = 1) {
    Options o = cameraLook(2.0, seed);
    for (int c = 0; c < 3; ++c) {
      o.ink[c] = ink;
      o.paper[c] = paper;
      o.background[c] = background;
    }
    o.lightGradientX = gradientX;
    double conv[3][4];
    convFromView(View{500, 20, 30, 10, offsetX, 0}, conv);
    Frame f;
    EXPECT_TRUE(renderMarker(marker, 80.0, conv, param, o, f));
    return f;
  }
  // Whether the frame's best square of our pattern (no ghosts) was found.
  bool foundAuto(Frame& f) {
    ARMarkerInfo* info;
    int num = -1;
    EXPECT_EQ(arDetectMarkerAuto(f.bgra.data(), &info, &num), 0);
    return seen(info, num);
  }
  bool foundAt(Frame& f, int thresh) {
    ARMarkerInfo* info;
    int num = -1;
    EXPECT_EQ(arDetectMarkerLite(f.bgra.data(), thresh, &info, &num), 0);
    return seen(info, num);
  }
  bool seen(ARMarkerInfo* info, int num) const {
    for (int k = 0; k < num; ++k)
      if (info[k].id == id && info[k].cf >= 0.5 && info[k].area > 0) return true;
    return false;
  }

  ARParam param;
  TempFile file{"auto.patt"};
  Image marker = seededMarker(3);
  int id = -1;
};

TEST(FrameLight, SplitsTwoLevelsAndFallsBackOnAFlatFrame) {
  Canvas twoLevels(640, 480, 200);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 320; ++x)
      for (int c = 0; c < 3; ++c) twoLevels.bgra[(static_cast<std::size_t>(y) * 640 + x) * 4 + c] = 40;
  const ar::FrameLight two = ar::frameLight(twoLevels.bgra.data(), 640, 480);
  EXPECT_GE(two.level, 40);   // the dark half is dark...
  EXPECT_LT(two.level, 200);  // ...and the bright half is not
  EXPECT_NEAR(two.mean, 120, 1);
  Canvas flat(640, 480, 90);
  EXPECT_EQ(ar::frameLight(flat.bgra.data(), 640, 480).level, 100);
}

TEST_F(AutoThreshold, TheMarkersMiddleLevelFollowsItsLight) {
  const struct { double ink, paper; } rooms[] = {{30, 215}, {13, 95}, {9, 64}, {125, 217}};
  for (const auto& r : rooms) {
    SCOPED_TRACE(r.paper);
    Frame f = render(r.ink, r.paper, r.paper * 0.8);
    ARMarkerInfo* info;
    int num = -1;
    ASSERT_EQ(arDetectMarkerLite(f.bgra.data(), static_cast<int>((r.ink + r.paper) / 2), &info, &num), 0);
    int k = 0;
    while (k < num && info[k].id != id) ++k;
    ASSERT_LT(k, num);
    EXPECT_NEAR(ar::markerLevel(f.bgra.data(), 640, 480, info[k]), (r.ink + r.paper) / 2, 6);
  }
}

// Dim, washed-out and bright rooms: 100 misses the first two; auto finds the marker
// on the first frame and then holds the marker's own level.
TEST_F(AutoThreshold, FindsTheMarkerWhereOneFixedLevelCannot) {
  const struct {
    const char* room;
    double ink, paper, background;
    bool at100;
  } rooms[] = {
      {"office", 30, 215, 170, true},
      {"dim", 13, 95, 75, false},
      {"washed out", 125, 217, 195, false},
      {"bright window", 48, 255, 255, true},
  };
  for (const auto& r : rooms) {
    SCOPED_TRACE(r.room);
    forget();
    Frame f = render(r.ink, r.paper, r.background);
    EXPECT_EQ(foundAt(f, 100), r.at100);
    forget();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(foundAuto(f)) << "frame " << i;
    EXPECT_NEAR(arGetAutoThreshold(), (r.ink + r.paper) / 2, 8);
  }
}

TEST_F(AutoThreshold, ALampSwitchedOffAndOnIsFollowedAtOnce) {
  Frame on = render(30, 215, 170), off = render(6, 43, 34, 0, 0, 2);
  EXPECT_FALSE(foundAt(off, 100));
  const Frame* sequence[] = {&on, &on, &on, &off, &off, &off, &on, &on};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(foundAuto(*const_cast<Frame*>(sequence[i]))) << "frame " << i;
}

// Side light: the histogram's split darkens the room's dim side into the marker's
// border; the search finds a level within a few frames, and then keeps it.
TEST_F(AutoThreshold, SideLightIsFoundByTheSearchAndThenHeld) {
  Frame f = render(30, 215, 170, -1.3, 90);
  int first = -1;
  for (int i = 0; i < 8 && first < 0; ++i)
    if (foundAuto(f)) first = i;
  ASSERT_GE(first, 0) << "not found in 8 frames";
  EXPECT_GT(first, 0) << "the histogram's level alone would do: no side light to speak of";
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(foundAuto(f)) << "frame " << i;
}

TEST_F(AutoThreshold, AMissedFrameIsFoundAgainAtOnceAndResetStartsFromTheHistogram) {
  Frame dim = render(13, 95, 75);
  Canvas empty(640, 480, 75);
  ASSERT_TRUE(foundAuto(dim));
  ASSERT_TRUE(foundAuto(dim));
  const int level = arGetAutoThreshold();
  ARMarkerInfo* info;
  int num;
  EXPECT_EQ(arDetectMarkerAuto(empty.bgra.data(), &info, &num), 0);  // a hand in front
  EXPECT_TRUE(foundAuto(dim));
  EXPECT_TRUE(foundAuto(dim));
  EXPECT_NEAR(arGetAutoThreshold(), level, 3) << "back at the marker's own level";

  arResetAutoThreshold();
  EXPECT_TRUE(foundAuto(dim));
  EXPECT_EQ(arGetAutoThreshold(), arGetFrameThreshold(dim.bgra.data()));
}

}  // namespace

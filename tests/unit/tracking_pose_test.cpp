/*
 * Checks the parts of tracking that need no image: picking a marker from a list of detections,
 * deciding between a full and a continued estimate, and turning an inverse transform into a pose
 * and its cam line. Tables of cases drive most tests, with SCOPED_TRACE naming the row that
 * failed. The continuity tests work on the global markerTracker, so their fixture clears its flag
 * on both sides; the other tests pass everything in as arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "tracking/pose_conversion.h"
#include "tracking/track_pose.h"
#include "tracking/tracker.h"

namespace {

struct Seen {
  int id;
  double cf;
};

// Fields other than id and cf stay zero, so a choice can rest on these two alone. An empty list
// gives an empty vector, whose data() may be null.
std::vector<ARMarkerInfo> markersOf(const std::vector<Seen>& seen) {
  std::vector<ARMarkerInfo> markers(seen.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    std::memset(&markers[i], 0, sizeof markers[i]);
    markers[i].id = seen[i].id;
    markers[i].cf = seen[i].cf;
  }
  return markers;
}

// The expected value is an index into the list, not a marker id, and -1 means no choice. With {3,
// 0.6}, {3, 0.9}, {3, 0.9} the answer is 1: a candidate must be strictly better to replace the
// current one. The NaN rows matter because every ordered comparison with NaN is false, so a test
// written the other way round would let one through.
TEST(MarkerChoice, ByPatternAndConfidence) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int pattern = 3;
  struct Case {
    const char* what;
    std::vector<Seen> seen;
    int chosen;
  } cases[] = {
      {"nothing detected", {}, -1},
      {"only squares without an id", {{-1, 0.9}, {-1, 0.7}}, -1},
      {"the one marker of the pattern", {{-1, 0.9}, {3, 0.8}}, 1},
      {"exactly 0.5 qualifies", {{3, 0.5}}, 0},
      {"0.49 does not", {{3, 0.49}}, -1},
      {"just below 0.5 does not", {{3, std::nextafter(0.5, 0.0)}}, -1},
      {"another pattern with a higher cf is ignored", {{1, 0.99}, {3, 0.6}, {0, 0.95}}, 1},
      {"the highest cf wins", {{3, 0.6}, {3, 0.9}, {3, 0.7}}, 1},
      {"equal confidences: the earliest", {{3, 0.8}, {3, 0.8}, {3, 0.8}}, 0},
      {"a later equal one does not replace a higher one", {{3, 0.6}, {3, 0.9}, {3, 0.9}}, 1},
      {"NaN never qualifies", {{3, nan}}, -1},
      {"NaN first does not block a later candidate", {{3, nan}, {3, 0.55}}, 1},
      {"NaN later does not replace a candidate", {{3, 0.55}, {3, nan}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ARMarkerInfo> markers = markersOf(c.seen);
    EXPECT_EQ(chooseMarker(markers.data(), static_cast<int>(markers.size()), pattern), c.chosen);
  }
}

class ContinuityTest : public ::testing::Test {
 protected:
  void SetUp() override { markerTracker.continuityFlag = 0; }
  void TearDown() override { markerTracker.continuityFlag = 0; }
};

TEST_F(ContinuityTest, FullThenContinuedUntilAGapOrAReset) {
  using E = PoseEstimate;
  // The steps form one sequence: each expected estimate depends on the flag the step before left
  // behind, so rows can't be reordered on their own.
  struct Step {
    const char* what;
    int found;  // -1: resetContinuity() instead of a frame
    E estimate;
  } steps[] = {
      {"first sighting", 1, E::full},      {"second", 1, E::continued},
      {"third", 1, E::continued},          {"a frame without it", 0, E::none},
      {"again after the gap", 1, E::full}, {"then continued", 1, E::continued},
      {"camera switch", -1, E::none},      {"first after the switch", 1, E::full},
      {"two gaps in a row", 0, E::none},   {"", 0, E::none},
      {"sighting after them", 1, E::full},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.found < 0) {
      resetContinuity();
      EXPECT_EQ(markerTracker.continuityFlag, 0);
      continue;
    }
    // The estimate comes from the flag as it was before the call, and the call then stores found
    // in it. The second sighting therefore finds 1 and continues, while a sighting after a gap
    // finds 0 and starts in full.
    EXPECT_EQ(nextEstimate(step.found), step.estimate);
    EXPECT_EQ(markerTracker.continuityFlag, step.found);
  }
}

TEST_F(ContinuityTest, ADroppedPoseIsTheFixedPoseAndStartsAfresh) {
  markerTracker.continuityFlag = 1;
  markerTracker.markerIndex = 2;
  CameraPose pose{1e300, 2, 3, 4, 5, 6};
  treatAsUnseen(&pose);
  EXPECT_EQ(markerTracker.continuityFlag, 0);
  EXPECT_EQ(markerTracker.markerIndex, -1);
  // A comparison of bytes, so a zero of the wrong sign would fail too.
  EXPECT_EQ(std::memcmp(&pose, &unseenPose, sizeof pose), 0);
  EXPECT_EQ(nextEstimate(1), PoseEstimate::full);
}

// The worked example: an inverse transform whose last column is (100, 200, 500) and
// whose rotation has the angles a = 0.5, b = 2.5, c = 0.2.
TEST(PoseConversion, WorkedExampleThroughTheLibraryAngles) {
  double rotation[3][3];
  arGetRot(0.5, 2.5, 0.2, rotation);
  double inverse[3][4];
  const double centre[3] = {100, 200, 500};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) inverse[i][j] = rotation[i][j];
    inverse[i][3] = centre[i];
  }
  CameraPose pose;
  poseFromInverse(inverse, &pose);

  char printed[200];
  std::snprintf(printed, sizeof printed, "%f %f %f %f %f %f", pose.x, pose.y, pose.z, pose.angleA, pose.angleB,
                pose.angleC);
  // Positions are scaled by 43/900: 100 becomes 4.777778. The first angle is 0.5 rad = 28.647890
  // degrees, less 90.
  EXPECT_STREQ(printed, "4.777778 9.555556 23.888889 -61.352110 -53.239449 -72.811266");

  char line[camLineCapacity];
  ASSERT_GT(formatCamLine(line, sizeof line, pose), 0);
  // The line carries x, z and then -y, so y = 9.555556 goes out third with its sign turned.
  EXPECT_STREQ(line, "cam 4.777778 23.888889 -9.555556 -61.352110 -53.239449 -72.811266\r\n");
}

// In degrees the results are a - 90, 90 - b and a - c - 90, and they are not wrapped: a = -180
// with c = 180 must give -450.
TEST(PoseConversion, AnglesAreShiftedByAQuarterTurnAndInDegrees) {
  struct Case {
    double a, b, c;
    double angleA, angleB, angleC;
  } cases[] = {
      {0.5, 2.5, 0.2, -61.352110, -53.239449, -72.811266},
      {1.5707963267948966, 1.5707963267948966, 0.0, 0.0, 0.0, 0.0},
      {0.0, 0.0, 0.0, -90.0, 90.0, -90.0},
      {-3.141592653589793, 3.141592653589793, 3.141592653589793, -270.0, -90.0, -450.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b << ", " << c.c);
    CameraPose pose{};
    setPoseAngles(c.a, c.b, c.c, &pose);
    // Half a unit of the sixth decimal, the precision the expected values are written with.
    EXPECT_NEAR(pose.angleA, c.angleA, 5e-7);
    EXPECT_NEAR(pose.angleB, c.angleB, 5e-7);
    EXPECT_NEAR(pose.angleC, c.angleC, 5e-7);
  }
}

}  // namespace

/*
 * Checks how the tracker is loaded from its files and fitted to a frame size. The loading tests
 * arrange a Data folder in the scratch directory, call loadTracker, and compare its result, the
 * message box and what is left in markerTracker. The sizing tests start from a loaded tracker and
 * compare the library's active calibration with the one kept in markerTracker. Paths are relative,
 * so the current directory set by the fixture is part of each setup.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tracking_fixture.h"

namespace {

using namespace trackingtest;

// Nothing is installed in advance; each test lays out the files it needs.
class TrackerSetup : public TrackingTest {};

const std::string cameraMessage = "[Quorvel] can not load camera parameter <./Data/camera_para.dat>";

TEST_F(TrackerSetup, LoadsTheCalibrationAndThePatternFromTheCurrentDirectory) {
  installData(dir_);
  // A named array, so that its address can be compared below.
  const char path[] = "Data/patt.quorvel";
  ASSERT_EQ(loadTracker(path, 80.0), 1);
  EXPECT_TRUE(boxes().empty());
  // Since only the pointer is kept, the caller's buffer has to live as long as the tracker uses
  // it.
  EXPECT_EQ(markerTracker.patternPath, path) << "the settings' own buffer, not a copy";
  EXPECT_EQ(markerTracker.markerWidth, 80.0);
  EXPECT_GE(markerTracker.patternId, 0);
  ARParam expected;
  ASSERT_EQ(arParamLoad((dataDir() / "Data/camera_para.dat").c_str(), 1, &expected), 0);
  // The calibration is stored just as the file gives it; fitting it to a frame is left to
  // sizeTracker.
  EXPECT_EQ(std::memcmp(&markerTracker.cameraParams, &expected, sizeof expected), 0);
  EXPECT_EQ(markerTracker.continuityFlag, 0);
  EXPECT_EQ(markerTracker.threshold, 100);
}

TEST_F(TrackerSetup, EachMissingFileShowsItsOwnMessage) {
  const std::string absent = (dir_ / "elsewhere" / "patt.none").string();
  // 5 characters of folder and 254 of name make 259. The whole path must show up in the box, so
  // the message buffer has to hold it along with the surrounding text.
  const std::string longPath = "Data/" + std::string(254, 'p');  // 259 characters
  struct Case {
    const char* what;
    bool camera;  // Data/camera_para.dat in the current directory
    std::string pattern;
    std::string box;
  } cases[] = {
      {"both missing: only the camera message", false, "Data/patt.none", cameraMessage},
      {"no calibration, the pattern present", false, "Data/patt.quorvel", cameraMessage},
      {"a relative pattern path as written", true, "Data/patt.none",
       "[Quorvel] can not load marker pattern <Data/patt.none>"},
      {"an absolute one as written", true, absent, "[Quorvel] can not load marker pattern <" + absent + ">"},
      {"the longest path fits the message", true, longPath, "[Quorvel] can not load marker pattern <" + longPath + ">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts patternId back to -1 and patternPath to null, so the checks below speak of this case
    // and not of the one before.
    resetMarkerTracker();
    quorvel::sim::clearBoxLines();
    fs::remove_all(dir_ / "Data");
    // With camera set, only the calibration is there and every pattern is missing. Otherwise all
    // files are installed and the calibration alone is taken away, so the pattern can't be the
    // cause.
    if (c.camera) {
      fs::create_directories(dir_ / "Data");
      fs::copy_file(dataDir() / "Data/camera_para.dat", dir_ / "Data/camera_para.dat");
    } else {
      installData(dir_);
      fs::remove(dir_ / "Data/camera_para.dat");
    }
    EXPECT_EQ(loadTracker(c.pattern.c_str(), 80.0), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
    EXPECT_LT(markerTracker.patternId, 0);
    if (!c.camera) {
      // The calibration is read first, and its failure ends the load before the pattern path is
      // stored.
      EXPECT_EQ(markerTracker.patternPath, nullptr) << "nothing else is stored";
    }
  }
}

TEST_F(TrackerSetup, RelativePathsResolveAgainstTheCurrentDirectory) {
  // The installation is one folder up; started from a subfolder, both relative
  // paths miss, and the calibration is looked for first.
  installData(dir_);
  fs::create_directories(dir_ / "sub");
  fs::current_path(dir_ / "sub");
  EXPECT_EQ(loadTracker("Data/patt.quorvel", 80.0), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{cameraMessage});

  // With a calibration here, the relative pattern path still misses while the same
  // file by its absolute path loads.
  quorvel::sim::clearBoxLines();
  fs::create_directories(dir_ / "sub/Data");
  fs::copy_file(dataDir() / "Data/camera_para.dat", dir_ / "sub/Data/camera_para.dat");
  // From sub, this path leads back up to the installation, so the file is found although sub/Data
  // holds no pattern.
  EXPECT_EQ(loadTracker("../Data/patt.quorvel", 80.0), 1);
  // Frees the pattern just loaded, so that the next load starts from an empty tracker.
  resetMarkerTracker();
  EXPECT_EQ(loadTracker("Data/patt.quorvel", 80.0), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] can not load marker pattern <Data/patt.quorvel>"});
  const std::string absolute = (dir_ / "Data/patt.quorvel").string();
  quorvel::sim::clearBoxLines();
  EXPECT_EQ(loadTracker(absolute.c_str(), 80.0), 1);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(TrackerSetup, AShortCalibrationFileIsRefusedAndLeavesNothingBehind) {
  installData(dir_);
  // A record is two ints and sixteen doubles, 8 + 128 = 136 bytes. The filler is 1 rather than 0
  // so that anything stored from a partial read would differ from the zeroed calibration compared
  // below.
  std::vector<char> bytes(135, 1);  // one byte short of a record
  std::ofstream(dir_ / "Data/camera_para.dat", std::ios::binary | std::ios::trunc).write(bytes.data(), 135);
  EXPECT_EQ(loadTracker("Data/patt.quorvel", 80.0), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{cameraMessage});
  const ARParam zero{};
  EXPECT_EQ(std::memcmp(&markerTracker.cameraParams, &zero, sizeof zero), 0);
}

TEST_F(TrackerSetup, ACalibrationThatDescribesNoCameraIsRefused) {
  ARParam good;
  ASSERT_EQ(arParamLoad((dataDir() / "Data/camera_para.dat").c_str(), 1, &good), 0);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each row spoils one thing in a good calibration, except the last, which clears it all. nan and
  // inf are passed in because a lambda that captured them would not convert to a plain function
  // pointer.
  struct Case {
    const char* name;
    void (*spoil)(ARParam&, double nan, double inf);
  } cases[] = {
      {"zero width", [](ARParam& p, double, double) { p.xsize = 0; }},
      {"negative height", [](ARParam& p, double, double) { p.ysize = -480; }},
      {"zero focal length", [](ARParam& p, double, double) { p.mat[0][0] = 0.0; }},
      {"negative focal length", [](ARParam& p, double, double) { p.mat[1][1] = -800.0; }},
      {"a NaN in the projection", [](ARParam& p, double nan, double) { p.mat[0][2] = nan; }},
      {"an infinity in the projection", [](ARParam& p, double, double inf) { p.mat[1][3] = inf; }},
      {"a NaN lens centre", [](ARParam& p, double nan, double) { p.dist_factor[0] = nan; }},
      {"an infinite distortion", [](ARParam& p, double, double inf) { p.dist_factor[2] = -inf; }},
      {"a zero lens scale", [](ARParam& p, double, double) { p.dist_factor[3] = 0.0; }},
      {"a negative lens scale", [](ARParam& p, double, double) { p.dist_factor[3] = -1.0; }},
      {"an infinite lens scale", [](ARParam& p, double, double inf) { p.dist_factor[3] = inf; }},
      {"all zero", [](ARParam& p, double, double) { p = ARParam{}; }},
  };
  installData(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the good calibration again, so the faults don't add up.
    ARParam spoilt = good;
    c.spoil(spoilt, nan, inf);
    ASSERT_EQ(arParamSave((dir_ / "Data/camera_para.dat").c_str(), 1, &spoilt), 0);
    // Cleared so that a refused calibration that was stored all the same would show.
    markerTracker.cameraParams = ARParam{};
    quorvel::sim::clearBoxLines();
    EXPECT_EQ(loadTracker("Data/patt.quorvel", 80.0), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{cameraMessage});
    const ARParam zero{};
    EXPECT_EQ(std::memcmp(&markerTracker.cameraParams, &zero, sizeof zero), 0);
  }
  // The spoiling itself is not what is refused: the same file, unspoilt, loads.
  ASSERT_EQ(arParamSave((dir_ / "Data/camera_para.dat").c_str(), 1, &good), 0);
  quorvel::sim::clearBoxLines();
  EXPECT_EQ(loadTracker("Data/patt.quorvel", 80.0), 1);
  EXPECT_TRUE(boxes().empty());
}

// Starts each test with the installed calibration loaded but not yet fitted to a frame size.
class TrackerSize : public TrackingTest {
 protected:
  void SetUp() override {
    TrackingTest::SetUp();
    installData(dir_);
    ASSERT_EQ(loadTracker("Data/patt.quorvel", 80.0), 1);
  }
  // arParam is the library's own global, the calibration its detection works with; sizeTracker is
  // what sets it.
  static ARParam active() { return arParam; }
  static bool same(const ARParam& a, const ARParam& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// The calibration was recorded at 640 x 480, so fitting it to that size must not change a single
// bit.
TEST_F(TrackerSize, TheRecordedSizeLeavesTheCalibrationAsLoaded) {
  sizeTracker(640, 480);
  EXPECT_TRUE(same(active(), markerTracker.cameraParams));
  EXPECT_EQ(arImXsize, 640);
  EXPECT_EQ(arImYsize, 480);
}

TEST_F(TrackerSize, SwitchingSizesAndBackGivesTheStartUpCalibration) {
  const ARParam loaded = markerTracker.cameraParams;
  sizeTracker(640, 480);
  const ARParam atStart = active();

  sizeTracker(320, 240);
  ARParam half;
  // arParamChangeSize takes a pointer to non-const, so it gets a copy and loaded stays const.
  ARParam source = loaded;
  arParamChangeSize(&source, 320, 240, &half);
  EXPECT_TRUE(same(active(), half));
  EXPECT_EQ(arImXsize, 320);
  EXPECT_EQ(arImYsize, 240);
  // Exact equality is fair here, because halving a double of this size loses no bits.
  EXPECT_EQ(active().mat[0][0], loaded.mat[0][0] / 2);

  // Twice more through the small size: no scaling may compound.
  sizeTracker(320, 240);
  sizeTracker(1280, 720);
  sizeTracker(640, 480);
  EXPECT_TRUE(same(active(), atStart));
  // Each size is derived from this kept calibration and not from the active one, so it has to stay
  // as loaded through every switch.
  EXPECT_TRUE(same(markerTracker.cameraParams, loaded));
}

}  // namespace

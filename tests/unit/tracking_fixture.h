// What the tracking tests share: the tracker back to its state at program load, and
// a scratch directory to run in, as the tool runs in its installation folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tool_fixture.h"
#include "tracking/tracker.h"

namespace trackingtest {

namespace fs = std::filesystem;

inline fs::path dataDir() { return fs::path(QUORVEL_DATA_DIR); }

// Frees the pattern a test loaded, so a whole run never runs out of pattern slots.
inline void resetMarkerTracker() {
  if (markerTracker.patternId >= 0) arFreePatt(markerTracker.patternId);
  markerTracker = MarkerTracker{100, nullptr, -1, -1, 0, 0.0, {0.0, 0.0}, {}, {}};
}

class TrackingTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    resetMarkerTracker();
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("quorvel-tracking-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
    resetMarkerTracker();
    ToolTest::TearDown();
  }
  // Data/camera_para.dat (and the pattern files) of our installation, in `dir`.
  static void installData(const fs::path& dir) {
    fs::create_directories(dir / "Data");
    for (const char* name : {"camera_para.dat", "patt.quorvel", "patt.flag"})
      fs::copy_file(dataDir() / "Data" / name, dir / "Data" / name, fs::copy_options::overwrite_existing);
  }

  fs::path dir_, previous_;
};

}  // namespace trackingtest

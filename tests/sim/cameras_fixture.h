// An empty machine before and after each camera test, scenarios of cameras, and a
// look at frames through the marker library.
#pragma once

#include <AR/ar.h>
#include <AR/param.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quorvel/machine/cameras.h"
#include "quorvel/sim.h"

namespace camtest {

namespace cams = quorvel::cameras;

// The directory macro is joined to the slash at compile time, so it has to be a string literal.
inline std::string dataFile(const std::string& relative) {
  return std::string(QUORVEL_CAMERAS_DATA_DIR "/") + relative;
}

class CamerasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quorvel::sim::resetScenario();
    // The process id and the test's name keep tests that run in parallel out of each other's
    // folders.
    folder_ =
        std::filesystem::temp_directory_path() / ("quorvel_cameras_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    quorvel::sim::resetScenario();
    // Loaded patterns sit in slots global to the marker library and would outlast the test.
    // Freeing an empty slot only returns an error, which is ignored.
    for (int i = 0; i < AR_PATT_NUM_MAX; ++i) arFreePatt(i);
    std::filesystem::remove_all(folder_);
  }

  // A scenario of the given `cameras` list.
  static void load(const std::string& cameras) {
    std::string error;
    // A failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_TRUE(quorvel::sim::loadScenarioText(R"({"cameras": )" + cameras + "}", &error)) << error;
  }
  // For scenarios that must not load. Returns the error text for the test to examine.
  static std::string refusal(const std::string& cameras) {
    std::string error;
    EXPECT_FALSE(quorvel::sim::loadScenarioText(R"({"cameras": )" + cameras + "}", &error));
    return error;
  }

  // Opens the camera anew on each call, so equal arguments can be compared without state from an
  // earlier frame.
  static std::vector<unsigned char> frame(std::size_t camera, long long index = 0, double seconds = 0) {
    auto source = cams::openCamera(camera);
    EXPECT_NE(source, nullptr);
    // The 0xAA fill makes bytes that render leaves unwritten stand out from zero padding.
    std::vector<unsigned char> out(cams::frameBytes(cams::cameraInfo(camera)), 0xAA);
    if (source) source->render(index, seconds, out.data());
    return out;
  }

  // An RGB24 frame turned into the top-down B, G, R, X pixels the detector reads.
  static std::vector<ARUint8> toBgra(const cams::CameraInfo& info, const std::vector<unsigned char>& rgb) {
    // Rows are padded to a multiple of four bytes: a width of 161 gives 483, rounded up to 484.
    const std::size_t stride = (static_cast<std::size_t>(info.width) * 3 + 3) / 4 * 4;
    std::vector<ARUint8> bgra(static_cast<std::size_t>(info.width) * info.height * 4);
    for (int y = 0; y < info.height; ++y) {
      // A bottom-up frame stores its last row first, so for a height of 40 the top row y = 0 is
      // read from row 39.
      const unsigned char* row = rgb.data() + stride * (info.topDown ? y : info.height - 1 - y);
      for (int x = 0; x < info.width; ++x)
        for (int c = 0; c < 4; ++c)
          bgra[(static_cast<std::size_t>(y) * info.width + x) * 4 + c] = c < 3 ? row[3 * x + c] : 255;
    }
    return bgra;
  }

  // Makes our calibration, scaled to the camera, the detector's; returns the
  // pattern's id.
  static int useCalibrationAndPattern(const cams::CameraInfo& info) {
    // Call this before detect, since arInitCparam sets the calibration for the whole library. A
    // negative return value means that the pattern did not load.
    ARParam loaded{}, scaled{};
    EXPECT_EQ(arParamLoad(dataFile("Data/camera_para.dat").c_str(), 1, &loaded), 0);
    arParamChangeSize(&loaded, info.width, info.height, &scaled);
    EXPECT_EQ(arInitCparam(&scaled), 0);
    return arLoadPatt(dataFile("Data/patt.quorvel").c_str());
  }

  // The best square carrying `id`, or null.
  static ARMarkerInfo* detect(std::vector<ARUint8>& bgra, int id, int* result = nullptr) {
    // The result points into the library's own storage and holds until the next arDetectMarker
    // call, so it must not be freed or kept.
    ARMarkerInfo* info = nullptr;
    int num = 0;
    const int r = arDetectMarker(bgra.data(), 100, &info, &num);
    // Null alone does not tell a failed detection from a frame without the marker; the library's
    // return code does.
    if (result) *result = r;
    ARMarkerInfo* best = nullptr;
    for (int k = 0; r == 0 && k < num; ++k)
      if (info[k].id == id && (!best || info[k].cf > best->cf)) best = &info[k];
    return best;
  }

  // Only builds the name; no file is created.
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

}  // namespace camtest

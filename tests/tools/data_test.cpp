// The files shipped in data/ are what our tools make, and the library reads them.
#include "common/pattern.h"
#include "mkmarker/designs.h"
#include "test_files.h"

#include <AR/ar.h>
#include <AR/param.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace quorvel::tools;

namespace {

const std::string dataDir = QUORVEL_DATA_DIR;

// Wide ranges let the calibration be replaced by another for a similar 640 x 480 camera. A focal
// length of 700 to 800 pixels at that width is a horizontal view of about 44 to 49 degrees.
TEST(ShippedData, CameraParameterFileDescribesAPlausibleWebcam) {
  ARParam param;
  ASSERT_EQ(arParamLoad((dataDir + "/Data/camera_para.dat").c_str(), 1, &param), 0);
  EXPECT_EQ(param.xsize, 640);
  EXPECT_EQ(param.ysize, 480);
  EXPECT_GE(param.mat[0][0], 700);
  EXPECT_LE(param.mat[0][0], 800);
  EXPECT_NEAR(param.mat[1][1], param.mat[0][0], 10);
  // 319.5 is the middle of pixel columns 0 to 639, and 239.5 the middle of rows 0 to 479.
  EXPECT_NEAR(param.mat[0][2], 319.5, 5);
  EXPECT_NEAR(param.mat[1][2], 239.5, 5);
  EXPECT_NE(param.mat[0][2], 319.5);  // a real camera is never exactly centred
  EXPECT_EQ(param.mat[2][2], 1);
  EXPECT_NEAR(param.dist_factor[0], 320, 10);
  EXPECT_NEAR(param.dist_factor[1], 240, 10);
  EXPECT_GT(param.dist_factor[2], 0);
  EXPECT_LT(param.dist_factor[2], 30);
  EXPECT_NEAR(param.dist_factor[3], 1, 0.02);
}

TEST(ShippedData, MarkerImagesAndPatternsAreWhatTheToolsMake) {
  for (const std::string& name : markerDesigns()) {
    SCOPED_TRACE(name);
    const Image image = readImage(dataDir + "/markers/" + name + ".png");
    // This pins the size as well: a marker drawn at another side has a different amount of pixel
    // data.
    EXPECT_EQ(image.pixels, drawMarker(name, 512).pixels);
    const std::string patt = dataDir + "/Data/patt." + name;
    EXPECT_EQ(fixture::readFile(patt), formatPatternFile(orientations(samplePattern(image))));
    const int slot = arLoadPatt(patt.c_str());
    EXPECT_GE(slot, 0);
    // Pattern slots are global to the library, so each one is given back before the next design
    // loads.
    arFreePatt(slot);
  }
}

TEST(ShippedData, OurPatternWriterAgreesWithTheLibrarysOwn) {
  const PatternBlock upright = samplePattern(drawMarker("quorvel", 512));
  // The library takes the channels of a pixel side by side, while the block keeps a plane per
  // channel. Only the index order changes; the channel order stays.
  ARUint8 interleaved[AR_PATT_SIZE_Y][AR_PATT_SIZE_X][3];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c) interleaved[y][x][c] = upright.value[c][y][x];
  const std::string path = fixture::scratchPath("library.patt");
  ASSERT_EQ(arSavePattFromImage(interleaved, path.c_str()), 0);
  // The library was given the upright block alone, so equal files also show that both turn it the
  // same way.
  EXPECT_EQ(fixture::readFile(path), formatPatternFile(orientations(upright)));
}

TEST(ShippedData, SettingsNameAShippedPatternRelativeToTheInstallation) {
  std::ifstream ini(dataDir + "/Quorvel.ini");
  ASSERT_TRUE(ini);
  std::string line, section, name, width;
  // The current section carries over from line to line, so name= and width= count only below
  // [MARKER]. A key must start its line, and a repeated key keeps its last value.
  while (std::getline(ini, line)) {
    if (!line.empty() && line[0] == '[')
      section = line;
    else if (section == "[MARKER]" && line.rfind("name=", 0) == 0)
      name = line.substr(5);
    else if (section == "[MARKER]" && line.rfind("width=", 0) == 0)
      width = line.substr(6);
  }
  EXPECT_EQ(name, "Data/patt.quorvel");
  EXPECT_EQ(width, "80.0");
  EXPECT_TRUE(std::filesystem::exists(dataDir + "/" + name));
}

}  // namespace

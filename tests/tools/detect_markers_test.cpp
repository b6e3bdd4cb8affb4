// Our markers and pattern files, end to end: rendered at a pose, found by the
// library as the right pattern, with the corner the pattern calls top-left.
#include "common/image.h"
#include "test_files.h"

#include <AR/ar.h>
#include <AR/param.h>
#include <render.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const std::string dataDir = QUORVEL_DATA_DIR;

quorvel::render::Image loadMarker(const std::string& name) {
  const quorvel::tools::Image image = quorvel::tools::readImage(dataDir + "/markers/" + name + ".png");
  return {image.width, image.height, image.channels, image.pixels};
}

// Where the marker's top-left, top-right, bottom-right and bottom-left corners
// land, in ideal (undistorted) pixels.
void idealCorners(const ARParam& param, const double conv[3][4], double width, double out[4][2]) {
  const double h = width / 2;
  const double model[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
  for (int k = 0; k < 4; ++k) {
    double c[3], p[3];
    for (int r = 0; r < 3; ++r) c[r] = conv[r][0] * model[k][0] + conv[r][1] * model[k][1] + conv[r][3];
    for (int r = 0; r < 3; ++r) p[r] = param.mat[r][0] * c[0] + param.mat[r][1] * c[1] + param.mat[r][2] * c[2];
    out[k][0] = p[0] / p[2];
    out[k][1] = p[1] / p[2];
  }
}

TEST(OurMarkers, AreFoundAsTheirOwnPatternTheRightWayUp) {
  ARParam param;
  ASSERT_EQ(arParamLoad((dataDir + "/Data/camera_para.dat").c_str(), 1, &param), 0);
  ASSERT_EQ(arInitCparam(&param), 0);
  // Patterns are global; start from empty slots so ids mean only these two.
  for (int slot = 0; slot < AR_PATT_NUM_MAX; ++slot) arFreePatt(slot);
  const std::string names[] = {"quorvel", "flag"};
  int ids[2];
  for (int i = 0; i < 2; ++i) {
    ids[i] = arLoadPatt((dataDir + "/Data/patt." + names[i]).c_str());
    ASSERT_GE(ids[i], 0);
  }
  const std::vector<unsigned char> blank(static_cast<std::size_t>(param.xsize) * param.ysize * 4, 255);

  for (int i = 0; i < 2; ++i)
    for (double roll : {0.0, 90.0, 180.0, 270.0, 35.0}) {
      SCOPED_TRACE(names[i] + " roll " + std::to_string(roll));
      quorvel::render::View view;
      view.distance = 450;
      view.tiltDeg = 25;
      view.tiltAxisDeg = 60;
      view.rollDeg = roll;
      double conv[3][4];
      quorvel::render::convFromView(view, conv);
      quorvel::render::Options options;
      options.noiseSigma = 2;
      options.blurSigma = 0.5;
      quorvel::render::Frame frame;
      ASSERT_TRUE(quorvel::render::renderMarker(loadMarker(names[i]), 80, conv, param, options, frame));

      ARMarkerInfo* info = nullptr;
      int num = 0;
      // Empty frames first, so the detector's history cannot carry an id over.
      for (int k = 0; k < 3; ++k) arDetectMarker(const_cast<unsigned char*>(blank.data()), 100, &info, &num);
      ASSERT_EQ(arDetectMarker(frame.bgra.data(), 100, &info, &num), 0);
      const ARMarkerInfo* best = nullptr;
      for (int m = 0; m < num; ++m)
        if (!best || info[m].cf > best->cf) best = &info[m];
      ASSERT_NE(best, nullptr);
      EXPECT_EQ(best->id, ids[i]);
      EXPECT_GT(best->cf, 0.8);

      double expected[4][2];
      idealCorners(param, conv, 80, expected);
      for (int k = 0; k < 4; ++k) {
        const double* seen = best->vertex[(4 - best->dir + k) % 4];
        EXPECT_LT(std::hypot(seen[0] - expected[k][0], seen[1] - expected[k][1]), 2.0) << "corner " << k;
      }
    }
}

}  // namespace

// The lens model and calibration resizing.
#include <AR/param.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "test_camera.h"

namespace {

// Checks the lens model in both directions and the rescaling of a calibration, with the same
// sample webcam parameters in every test. Known points pin the forward mapping, a grid checks that
// the inverse undoes it, and the resize tests check how the fields follow the frame size.
TEST(Distortion, IdealToObservedAtKnownPoints) {
  const ARParam p = artest::webcam640();
  struct Case {
    double ix, iy, ox, oy;
  } cases[] = {
      {0.0, 0.0, 10.7487, 8.8926},
      {639.0, 479.0, 630.0778, 473.0009},
      {318.5, 263.5, 318.5, 263.5},  // the distortion centre maps to itself
  };
  for (const Case& c : cases) {
    double ox, oy;
    EXPECT_EQ(arParamIdeal2Observ(p.dist_factor, c.ix, c.iy, &ox, &oy), 0);
    EXPECT_NEAR(ox, c.ox, 5e-5) << c.ix << "," << c.iy;
    EXPECT_NEAR(oy, c.oy, 5e-5) << c.ix << "," << c.iy;
  }
}

TEST(Distortion, ObservedToIdealInvertsOverTheFrame) {
  const ARParam p = artest::webcam640();
  for (int y = 0; y <= 480; y += 40)
    for (int x = 0; x <= 640; x += 40) {
      double ox, oy, ix, iy;
      arParamIdeal2Observ(p.dist_factor, x, y, &ox, &oy);
      EXPECT_EQ(arParamObserv2Ideal(p.dist_factor, ox, oy, &ix, &iy), 0);
      EXPECT_NEAR(ix, x, 1e-4) << x << "," << y;
      EXPECT_NEAR(iy, y, 1e-4) << x << "," << y;
    }
  double ix, iy;
  // The centre has radius zero, so there is no direction to scale along; it must come back
  // exactly, not merely within the grid's tolerance.
  arParamObserv2Ideal(p.dist_factor, 318.5, 263.5, &ix, &iy);
  EXPECT_EQ(ix, 318.5);
  EXPECT_EQ(iy, 263.5);
}

TEST(ParamChangeSize, HalfAndBackRestoresTheCalibration) {
  ARParam full = artest::webcam640();
  const ARParam original = full;
  ARParam half{}, back{};
  EXPECT_EQ(arParamChangeSize(&full, 320, 240, &half), 0);
  EXPECT_EQ(half.xsize, 320);
  EXPECT_EQ(half.ysize, 240);
  EXPECT_DOUBLE_EQ(half.mat[0][0], original.mat[0][0] * 0.5);
  EXPECT_DOUBLE_EQ(half.mat[1][2], original.mat[1][2] * 0.5);
  EXPECT_DOUBLE_EQ(half.mat[2][2], 1.0);
  EXPECT_DOUBLE_EQ(half.dist_factor[0], original.dist_factor[0] * 0.5);
  EXPECT_DOUBLE_EQ(half.dist_factor[1], original.dist_factor[1] * 0.5);
  // This factor multiplies a squared distance from the centre. Halving the coordinates quarters
  // that square, so the factor grows fourfold, from 26.2 to 104.8, to keep the product unchanged.
  EXPECT_DOUBLE_EQ(half.dist_factor[2], original.dist_factor[2] * 4.0);
  EXPECT_DOUBLE_EQ(half.dist_factor[3], original.dist_factor[3]);
  EXPECT_EQ(std::memcmp(&full, &original, sizeof full), 0);  // the source is left alone

  EXPECT_EQ(arParamChangeSize(&half, 640, 480, &back), 0);
  // Both ratios are powers of two, so scaling only shifts exponents and a byte comparison can
  // demand an exact round trip.
  EXPECT_EQ(std::memcmp(&back, &original, sizeof back), 0);

  // Only the x ratio counts, and the result may overwrite its source.
  ARParam wide = original;
  // The ratios here are 2 in x and 1.5 in y, so a matrix row scaled by its own axis would show up
  // in mat[1][1].
  EXPECT_EQ(arParamChangeSize(&wide, 1280, 720, &wide), 0);
  EXPECT_EQ(wide.ysize, 720);
  EXPECT_DOUBLE_EQ(wide.mat[1][1], original.mat[1][1] * 2.0);
}

TEST(ParamChangeSize, SameSizeLeavesTheCalibrationUnchanged) {
  ARParam p = artest::webcam640(), q{};
  arParamChangeSize(&p, 640, 480, &q);
  EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
}

}  // namespace

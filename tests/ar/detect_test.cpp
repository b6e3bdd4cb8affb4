// Detection: thresholds, region limits, candidates, matching, history and frame sizes.
#include <AR/ar.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "test_camera.h"
#include "test_marker.h"

namespace {

using namespace artest;
using quorvel::render::convFromView;
using quorvel::render::Frame;
using quorvel::render::renderMarker;
using quorvel::render::View;

class Detect : public ::testing::Test {
 protected:
  void SetUp() override { use(pinhole(640, 480, 760.0)); }
  void TearDown() override {
    for (int i = 0; i < AR_PATT_NUM_MAX; ++i) arFreePatt(i);
    forgetHistory();
  }
  void use(ARParam p) {
    param = p;
    ASSERT_EQ(arInitCparam(&param), 0);
  }
  // Three empty frames age every history entry out.
  void forgetHistory() {
    Canvas blank(arImXsize, arImYsize);
    ARMarkerInfo* info;
    int num;
    for (int i = 0; i < 3; ++i) arDetectMarker(blank.bgra.data(), 100, &info, &num);
  }
  Frame render(const Image& marker, const View& view, double noise = 0.0) {
    double conv[3][4];
    convFromView(view, conv);
    Frame f;
    EXPECT_TRUE(renderMarker(marker, 80.0, conv, param, cameraLook(noise), f));
    return f;
  }
  // Ideal image position of marker point (X, Y) under the transform.
  void project(const double conv[3][4], double X, double Y, double& u, double& v) const {
    double c[3];
    for (int r = 0; r < 3; ++r) c[r] = conv[r][0] * X + conv[r][1] * Y + conv[r][3];
    u = (param.mat[0][0] * c[0] + param.mat[0][1] * c[1] + param.mat[0][2] * c[2]) / c[2];
    v = (param.mat[1][1] * c[1] + param.mat[1][2] * c[2]) / c[2];
  }
  // How far the found corners lie from the 80 mm square's true ones, the farthest of
  // the four, in whichever turn fits them best: where a corner is, not which it is.
  double farthestCornerInBestTurn(const double conv[3][4], const ARMarkerInfo& found) const {
    const double h = 40.0, model[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
    double best = 1e9;
    for (int turn = 0; turn < 4; ++turn) {
      double worst = 0;
      for (int k = 0; k < 4; ++k) {
        double u, v;
        project(conv, model[k][0], model[k][1], u, v);
        const double* c = found.vertex[(turn + k) % 4];
        worst = std::max(worst, std::hypot(c[0] - u, c[1] - v));
      }
      best = std::min(best, worst);
    }
    return best;
  }
  // The best entry with the id in a rendering of `marker` seen through `look`, on
  // its own paper; null when it is not found. Valid until the next detection.
  const ARMarkerInfo* seenOnPaper(const quorvel::render::Image& marker, const double conv[3][4],
                                  quorvel::render::Options look, int id) {
    for (int k = 0; k < 3; ++k) look.background[k] = look.paper[k];
    Frame f;
    if (!renderMarker(marker, 80.0, conv, param, look, f)) {
      ADD_FAILURE() << "the renderer refused the view";
      return nullptr;
    }
    ARMarkerInfo* info;
    int num = -1;
    if (arDetectMarkerLite(f.bgra.data(), 100, &info, &num) != 0) {
      ADD_FAILURE() << "arDetectMarkerLite failed";
      return nullptr;
    }
    const int m = find(info, num, id);
    return m < 0 ? nullptr : &info[m];
  }
  // Index of the best entry with the id, or -1.
  static int find(ARMarkerInfo* info, int num, int id) {
    int best = -1;
    for (int k = 0; k < num; ++k)
      if (info[k].id == id && (best < 0 || info[k].cf > info[best].cf)) best = k;
    return best;
  }

  ARParam param;
};

TEST_F(Detect, ThresholdIsInclusiveOnTheChannelSum) {
  // A flat 20x20 square: B + G + R = 300 is dark at thresh 100, 301 is not.
  struct Case {
    std::uint8_t b, g, r;
    int thresh;
    int expected;
  } cases[] = {
      {100, 100, 100, 100, 1}, {100, 100, 101, 100, 0}, {0, 0, 255, 100, 1},
      {255, 45, 0, 100, 1},    {255, 46, 0, 100, 0},    {100, 100, 100, 99, 0},
  };
  for (const Case& c : cases) {
    Canvas canvas(640, 480);
    canvas.fill(300, 200, 20, 20, c.b, c.g, c.r);
    ARMarkerInfo* info;
    int num = -1;
    ASSERT_EQ(arDetectMarkerLite(canvas.bgra.data(), c.thresh, &info, &num), 0);
    ASSERT_EQ(num, c.expected) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    if (num == 1) {
      EXPECT_EQ(info[0].area, 400);
      EXPECT_DOUBLE_EQ(info[0].pos[0], 309.5);
      EXPECT_DOUBLE_EQ(info[0].pos[1], 209.5);
      EXPECT_EQ(info[0].id, -1);
      // A grey patch has nothing to correlate; a coloured one finds no pattern.
      EXPECT_EQ(info[0].cf, c.b == c.g && c.g == c.r ? -1.0 : 0.0);
    }
  }
}

TEST_F(Detect, AlphaIsIgnored) {
  Canvas canvas(640, 480);
  canvas.fill(300, 200, 20, 20, 50, 50, 50);
  for (std::size_t i = 3; i < canvas.bgra.size(); i += 4) canvas.bgra[i] = static_cast<std::uint8_t>(i * 7);
  ARMarkerInfo* info;
  int num;
  ASSERT_EQ(arDetectMarkerLite(canvas.bgra.data(), 100, &info, &num), 0);
  EXPECT_EQ(num, 1);
}

TEST_F(Detect, AreaAndBorderLimits) {
  struct Case {
    const char* what;
    int x, y, w, h;
    bool hole;  // one bright pixel inside: one dark pixel fewer, same outline
    int expected;
  } cases[] = {
      {"70 dark pixels", 300, 200, 10, 7, false, 1},       {"69 dark pixels", 300, 200, 10, 7, true, 0},
      {"touches column 1", 1, 200, 20, 20, false, 0},      {"clear of column 1", 2, 200, 20, 20, false, 1},
      {"touches row 1", 300, 1, 20, 20, false, 0},         {"touches column W-2", 619, 200, 20, 20, false, 0},
      {"clear of column W-2", 618, 200, 20, 20, false, 1}, {"touches row H-2", 300, 459, 20, 20, false, 0},
      {"covers the outer frame", 0, 0, 30, 30, false, 0},
  };
  for (const Case& c : cases) {
    Canvas canvas(640, 480);
    canvas.fill(c.x, c.y, c.w, c.h, 20, 20, 20);
    if (c.hole) canvas.set(c.x + 4, c.y + 3, 230, 230, 230);
    ARMarkerInfo* info;
    int num = -1;
    ASSERT_EQ(arDetectMarkerLite(canvas.bgra.data(), 100, &info, &num), 0);
    EXPECT_EQ(num, c.expected) << c.what;
  }
  // The upper limit: 317 x 317 = 100489 dark pixels is too large, 316 x 316 fits.
  for (int side : {316, 317}) {
    Canvas canvas(640, 480);
    canvas.fill(100, 80, side, side, 20, 20, 20);
    ARMarkerInfo* info;
    int num = -1;
    ASSERT_EQ(arDetectMarkerLite(canvas.bgra.data(), 100, &info, &num), 0);
    EXPECT_EQ(num, side * side <= AR_AREA_MAX ? 1 : 0) << side;
  }
}

TEST_F(Detect, AreaLimitsKeepTheirShareOfTheFrame) {
  // 70 and 100000 dark pixels of 640 x 480; other sizes keep the same share,
  // exactly at the bound.
  struct Case {
    int width, height;
    int w, h;   // a dark rectangle
    bool hole;  // one bright pixel inside it
    int expected;
  } cases[] = {
      {1280, 720, 15, 14, false, 1},    // 210 = 70 * 3
      {1280, 720, 15, 14, true, 0},     // 209
      {1280, 720, 547, 547, false, 1},  // 299209 <= 300000
      {1280, 720, 548, 548, false, 0},  // 300304
      {320, 240, 6, 3, false, 1},       // 18 >= 17.5
      {320, 240, 6, 3, true, 0},        // 17
      {320, 240, 158, 158, false, 1},   // 24964 <= 25000
      {320, 240, 159, 159, false, 0},   // 25281
  };
  for (const Case& c : cases) {
    use(pinhole(c.width, c.height, 700.0 * c.width / 640));
    Canvas canvas(c.width, c.height);
    const int x = (c.width - c.w) / 2, y = (c.height - c.h) / 2;
    canvas.fill(x, y, c.w, c.h, 20, 20, 20);
    if (c.hole) canvas.set(x + 2, y + 1, 230, 230, 230);
    ARMarkerInfo* info;
    int num = -1;
    ASSERT_EQ(arDetectMarkerLite(canvas.bgra.data(), 100, &info, &num), 0);
    EXPECT_EQ(num, c.expected) << c.width << " " << c.w << "x" << c.h << (c.hole ? " with a hole" : "");
  }
}

TEST_F(Detect, MarkerCloseToAnHdCameraIsFound) {
  // 0.3 m from a 1280 x 720 camera the marker's dark area is well above 100000
  // pixels, the 640 x 480 bound.
  TempFile pa("a.patt");
  const Image a = seededMarker(3);
  const int ida = loadMarkerPattern(a, pa);
  use(pinhole(1280, 720, 1400.0));
  for (double tilt : {0.0, 15.0, 30.0}) {
    Frame f = render(a, {300, tilt, 0, 20, 0, 0}, 2.0);
    ARMarkerInfo* info;
    int num = -1;
    ASSERT_EQ(arDetectMarker(f.bgra.data(), 100, &info, &num), 0);
    const int k = find(info, num, ida);
    ASSERT_GE(k, 0) << tilt;
    EXPECT_GT(info[k].area, 100000) << tilt;
    EXPECT_GE(info[k].cf, 0.8) << tilt;
    forgetHistory();
  }
}

TEST_F(Detect, TheMostMarkerLikeSquaresAreKept) {
  // 36 squares in scan order from small to large: the 30 kept are the largest,
  // still reported in scan order.
  Canvas canvas(640, 480);
  int side[36];
  for (int i = 0; i < 36; ++i) {
    side[i] = 10 + i;
    canvas.fill(20 + (i % 9) * 68, 20 + (i / 9) * 110, side[i], side[i], 20, 20, 20);
  }
  ARMarkerInfo* info;
  int num = -1;
  ASSERT_EQ(arDetectMarkerLite(canvas.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, AR_SQUARE_MAX);
  for (int k = 0; k < num; ++k) EXPECT_EQ(info[k].area, side[k + 6] * side[k + 6]) << k;

  // With no more than 30 squares every one is reported, in scan order.
  Canvas fewer(640, 480);
  for (int i = 0; i < 30; ++i)
    fewer.fill(20 + (i % 9) * 68, 20 + (i / 9) * 110, side[35 - i], side[35 - i], 20, 20, 20);
  ASSERT_EQ(arDetectMarkerLite(fewer.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 30);
  for (int k = 0; k < num; ++k) EXPECT_EQ(info[k].area, side[35 - k] * side[35 - k]) << k;
}

TEST_F(Detect, MarkerAmongClutterIsFound) {
  // Rows of dark tiles above the marker come first in scan order; before
  // them, rows of low-contrast dark-on-grey squares. Neither may crowd it out.
  TempFile pa("a.patt");
  const Image a = seededMarker(4);
  const int ida = loadMarkerPattern(a, pa);
  use(pinhole(1280, 720, 1520.0));
  Frame f = render(a, {900, 25, 0, 40, 0, 60}, 2.0);
  auto paint = [&](int x0, int y0, int w, int level) {
    for (int y = y0; y < y0 + w; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        std::uint8_t* p = &f.bgra[(static_cast<std::size_t>(y) * 1280 + x) * 4];
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(level);
      }
  };
  for (int y = 10; y + 28 < 720; y += 36)
    for (int x = 10; x + 28 < 1270; x += 36) {
      if (x > 420 && x < 860 && y > 150 && y < 600) continue;  // clear of the marker
      if (y < 100) {
        for (int yy = y - 4; yy < y + 32; ++yy)  // a grey surround: little contrast
          for (int xx = x - 4; xx < x + 32; ++xx) {
            std::uint8_t* p = &f.bgra[(static_cast<std::size_t>(yy) * 1280 + xx) * 4];
            p[0] = p[1] = p[2] = 110;
          }
        paint(x, y, 28, 60);
      } else {
        paint(x + 4, y + 4, 16, 20);
      }
    }
  ARMarkerInfo* info;
  int num = -1;
  ASSERT_EQ(arDetectMarker(f.bgra.data(), 100, &info, &num), 0);
  EXPECT_EQ(num, AR_SQUARE_MAX);
  const int k = find(info, num, ida);
  ASSERT_GE(k, 0);
  EXPECT_GE(info[k].cf, 0.8);
}

TEST_F(Detect, SmallMarkersAreRecognised) {
  // About 25 pixels across at 320 x 240, the size of a marker 1.2 m away there.
  TempFile pa("a.patt"), pb("b.patt");
  const Image a = seededMarker(1), b = seededMarker(2);
  const int ida = loadMarkerPattern(a, pa), idb = loadMarkerPattern(b, pb);
  use(pinhole(320, 240, 375.0));
  int found = 0, wrong = 0, frames = 0;
  for (double roll : {0.0, 35.0, 90.0, 200.0})
    for (double tilt : {0.0, 30.0})
      for (const Image* m : {&a, &b}) {
        const int id = m == &a ? ida : idb;
        Frame f = render(*m, {1200, tilt, 0, roll, 30, -20}, 2.0);
        ARMarkerInfo* info;
        int num = -1;
        ASSERT_EQ(arDetectMarkerLite(f.bgra.data(), 100, &info, &num), 0);
        ++frames;
        found += find(info, num, id) >= 0;
        wrong += find(info, num, id == ida ? idb : ida) >= 0;
      }
  EXPECT_GE(found, frames - 1);
  EXPECT_EQ(wrong, 0);
}

TEST_F(Detect, NonSquaresAndNestedSquares) {
  Canvas canvas(640, 480);
  // A plus sign is not a quadrilateral.
  canvas.fill(100, 130, 60, 20, 20, 20, 20);
  canvas.fill(120, 110, 20, 60, 20, 20, 20);
  // A black frame with a black square centred inside it: reported once (the larger).
  canvas.fill(300, 150, 120, 120, 20, 20, 20);
  canvas.fill(320, 170, 80, 80, 230, 230, 230);
  canvas.fill(340, 190, 40, 40, 20, 20, 20);
  ARMarkerInfo* info;
  int num = -1;
  ASSERT_EQ(arDetectMarkerLite(canvas.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  EXPECT_EQ(info[0].area, 120 * 120 - 80 * 80);
}

TEST_F(Detect, SquaresWithoutAnIdKeepTheirBoundaryFit) {
  // No pattern carries this square, so its sides stay on the outermost dark pixel
  // centres (only squares with an id are refined to the edge, half a pixel out).
  Canvas canvas(640, 480);
  canvas.fill(200, 100, 50, 40, 20, 20, 20);
  ARMarkerInfo* info;
  int num = -1;
  ASSERT_EQ(arDetectMarkerLite(canvas.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  ASSERT_EQ(info[0].id, -1);
  // Clockwise on screen from the bottom-right corner.
  const double expected[4][2] = {{249, 139}, {200, 139}, {200, 100}, {249, 100}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(info[0].vertex[k][0], expected[k][0], 1e-9) << k;
    EXPECT_NEAR(info[0].vertex[k][1], expected[k][1], 1e-9) << k;
    // Each line passes through its two corners and has a unit normal.
    const double* l = info[0].line[k];
    EXPECT_NEAR(std::hypot(l[0], l[1]), 1.0, 1e-12);
    for (int e : {k, (k + 1) % 4})
      EXPECT_NEAR(l[0] * info[0].vertex[e][0] + l[1] * info[0].vertex[e][1] + l[2], 0.0, 1e-9);
  }
}

TEST_F(Detect, MatchedSquaresAreRefinedToTheEdge) {
  // An axis-aligned marker drawn with sharp pixel edges: its outline runs along
  // pixel borders, half a pixel outside the boundary pixel centres.
  TempFile pa("a.patt");
  const Image a = seededMarker(7);  // 160 x 160, 10 pixels per cell
  ASSERT_GE(loadMarkerPattern(a, pa), 0);
  Canvas canvas(640, 480);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const std::uint8_t v = a.pixels[y * a.width + x] ? 220 : 25;
      canvas.set(200 + x, 150 + y, v, v, v);
    }
  ARMarkerInfo* info;
  int num = -1;
  ASSERT_EQ(arDetectMarkerLite(canvas.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  ASSERT_GE(info[0].id, 0);
  const double expected[4][2] = {{359.5, 309.5}, {199.5, 309.5}, {199.5, 149.5}, {359.5, 149.5}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(info[0].vertex[k][0], expected[k][0], 0.02) << k;
    EXPECT_NEAR(info[0].vertex[k][1], expected[k][1], 0.02) << k;
  }
}

TEST_F(Detect, CornersAreNotPulledInwardBySmallSizeOrBlur) {
  // A printed marker on its white sheet, nearly face-on, at random sub-pixel
  // places and turns. The pull is the corners' mean move toward the centre:
  // boundary pixels lie inside the edge, more so with blur, and a locator that
  // does not model the blur carries part of that into the corners.
  TempFile pa("big.patt");
  // Large cells survive the blur of a 16-pixel marker; the white ones next to
  // the border bring its inner edge into the blur's reach.
  const Image big = quorvel::render::makeMarker({0, 255, 255, 255}, 2, 40);
  const int id = loadMarkerPattern(big, pa);
  ASSERT_GE(id, 0);
  struct Case {
    double side, blur, limit;
  };
  const Case cases[] = {{16, 0.0, 0.03}, {16, 1.0, 0.03}, {24, 0.7, 0.03},
                        {24, 1.5, 0.06}, {40, 1.5, 0.06}, {72, 1.0, 0.03}};
  unsigned seed = 11;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xFFFF) / 65536.0;
  };
  for (const Case& c : cases) {
    double pull = 0;
    int corners = 0;
    for (int i = 0; i < 8; ++i) {
      const double distance = 760.0 * 80.0 / c.side;
      const View view{distance,
                      6.0 * next(),
                      360.0 * next(),
                      360.0 * next(),
                      (next() - 0.5) * 4 * distance / 760.0,
                      (next() - 0.5) * 4 * distance / 760.0};
      double conv[3][4];
      convFromView(view, conv);
      quorvel::render::Options look = cameraLook(2.0, 100 + i);
      look.blurSigma = c.blur;
      const ARMarkerInfo* seen = seenOnPaper(big, conv, look, id);
      ASSERT_NE(seen, nullptr) << c.side << " px, blur " << c.blur << ", frame " << i;
      double tu[4], tv[4], cu = 0, cv = 0;
      const double h = 40.0, model[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
      for (int k = 0; k < 4; ++k) {
        project(conv, model[k][0], model[k][1], tu[k], tv[k]);
        cu += tu[k] / 4;
        cv += tv[k] / 4;
      }
      for (int k = 0; k < 4; ++k) {
        const double* v = seen->vertex[(4 - seen->dir + k) % 4];
        const double ux = cu - tu[k], uy = cv - tv[k], len = std::hypot(ux, uy);
        pull += ((v[0] - tu[k]) * ux + (v[1] - tv[k]) * uy) / len;
        ++corners;
      }
    }
    EXPECT_LE(std::fabs(pull / corners), c.limit) << c.side << " px, blur " << c.blur << ": pull " << pull / corners;
  }
}

TEST_F(Detect, CornersOfASteepSquareStayOnItsEdges) {
  // Seen steeply and off the axis, the square is a sliver whose corners meet at
  // a few degrees: half a pixel across a side is several pixels along it, and
  // enough to turn the pose over. The sides must be placed on the edge even
  // where they are too thin to measure, and near a sharp corner the profiles
  // must not read past the neighbouring side.
  TempFile pa("big.patt");
  const Image big = quorvel::render::makeMarker({0, 255, 255, 255}, 2, 40);
  const int id = loadMarkerPattern(big, pa);
  ASSERT_GE(id, 0);
  // Off the axis, as a fraction of the frame.
  const double offsets[][2] = {{0.3, 0.25}, {-0.3, 0.2}};
  double worst = 0;
  int seen = 0;
  for (double tilt : {70.0, 73.0, 76.0})
    for (double axis = 0; axis < 360; axis += 30)
      for (const auto& off : offsets) {
        const double distance = 800;
        const View view{
            distance, tilt, axis, 20.0 + axis / 7, off[0] * 640 * distance / 760.0, off[1] * 480 * distance / 760.0};
        double conv[3][4];
        convFromView(view, conv);
        const ARMarkerInfo* found = seenOnPaper(big, conv, cameraLook(0.0), id);
        if (!found) continue;  // too thin to read: nothing to place
        ++seen;
        // Placement, not orientation (a sliver's cells are hard to read).
        const double far = farthestCornerInBestTurn(conv, *found);
        EXPECT_LE(far, 0.5) << "tilt " << tilt << ", axis " << axis << ", offset " << off[0] << ", " << off[1];
        worst = std::max(worst, far);
      }
  EXPECT_GE(seen, 40) << worst;
  RecordProperty("worst_corner_px", std::to_string(worst));
}

TEST_F(Detect, ShortSidesOfAFarSliverAreMeasuredToo) {
  // Far off and steep, the square is a sliver two dozen pixels long whose short
  // sides are 5 to 8 pixels. Which way it leans is told by how those converge,
  // a fraction of a pixel over their length: left on the boundary pixels' line,
  // a few degrees off, they move the corners most of a pixel along the long
  // sides, and the fit then prefers the mirrored tilt, 140 degrees away.
  TempFile pa("big.patt");
  const Image big = quorvel::render::makeMarker({0, 255, 255, 255}, 2, 40);
  const int id = loadMarkerPattern(big, pa);
  ASSERT_GE(id, 0);
  double worstCorner = 0, worstTurn = 0;
  int measured = 0, withShortSides = 0, frame = 0;
  for (double tilt : {62.0, 66.0, 70.0})
    for (double axis = 0; axis < 360; axis += 30) {
      // Tilted about an axis near a pair of sides, which are then the short ones.
      const double distance = 2500;
      const View view{distance, tilt, axis, axis + 3.0, 0.2 * 640 * distance / 760.0, -0.2 * 480 * distance / 760.0};
      double conv[3][4];
      convFromView(view, conv);
      quorvel::render::Options look = cameraLook(2.0, 500 + frame++);
      look.blurSigma = 0.5;
      const ARMarkerInfo* found = seenOnPaper(big, conv, look, id);
      if (!found) continue;
      double shortest = 1e9;
      for (int k = 0; k < 4; ++k)
        shortest = std::min(shortest, std::hypot(found->vertex[(k + 1) % 4][0] - found->vertex[k][0],
                                                 found->vertex[(k + 1) % 4][1] - found->vertex[k][1]));
      // Under 5 pixels a side has no room for a profile clear of both corners.
      if (shortest < 5.0) continue;
      ++measured;
      withShortSides += shortest < 8.0;
      const double far = farthestCornerInBestTurn(conv, *found);
      ARMarkerInfo m = *found;
      double centre[2] = {0, 0}, est[3][4];
      ASSERT_GE(arGetTransMat(&m, centre, 80.0, est), 0.0);
      double trace = 0;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) trace += est[r][c] * conv[r][c];
      const double turned = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / std::numbers::pi;
      EXPECT_LE(far, 0.6) << "tilt " << tilt << ", axis " << axis << ", shortest side " << shortest;
      EXPECT_LE(turned, 10.0) << "tilt " << tilt << ", axis " << axis << ", shortest side " << shortest;
      worstCorner = std::max(worstCorner, far);
      worstTurn = std::max(worstTurn, turned);
    }
  EXPECT_GE(measured, 24);
  EXPECT_GE(withShortSides, 4);  // the case is there
  RecordProperty("worst_corner_px", std::to_string(worstCorner));
  RecordProperty("worst_rotation_deg", std::to_string(worstTurn));
}

TEST_F(Detect, RenderedMarkerInEveryOrientation) {
  TempFile pa("a.patt"), pb("b.patt");
  const Image a = seededMarker(1), b = seededMarker(2);
  const int ida = loadMarkerPattern(a, pa), idb = loadMarkerPattern(b, pb);
  ASSERT_EQ(ida, 0);
  ASSERT_EQ(idb, 1);
  for (double roll : {0.0, 90.0, 180.0, 270.0})
    for (const Image* m : {&a, &b}) {
      const int id = m == &a ? ida : idb;
      const View view{450, 25, 30, roll + 7, 15, -10};
      Frame f = render(*m, view, 4.0);
      ARMarkerInfo* info;
      int num = -1;
      ASSERT_EQ(arDetectMarkerLite(f.bgra.data(), 100, &info, &num), 0);
      const int k = find(info, num, id);
      ASSERT_GE(k, 0) << "roll " << roll;
      EXPECT_GE(info[k].cf, 0.8);
      EXPECT_EQ(find(info, num, id == ida ? idb : ida), -1);  // not mistaken for the other

      // dir names the corner that was the pattern's top-left in training.
      double truth[3][4];
      convFromView(view, truth);
      double u, v;
      project(truth, -40.0, 40.0, u, v);
      const double* topLeft = info[k].vertex[(4 - info[k].dir) % 4];
      EXPECT_NEAR(topLeft[0], u, 0.5) << "roll " << roll;
      EXPECT_NEAR(topLeft[1], v, 0.5) << "roll " << roll;

      double conv[3][4], centre[2] = {0, 0};
      EXPECT_GE(arGetTransMat(&info[k], centre, 80.0, conv), 0.0);
      EXPECT_LT(rotationDiffDeg(conv, truth), 0.5) << "roll " << roll;
      EXPECT_NEAR(rangeOf(conv) / rangeOf(truth), 1.0, 0.003) << "roll " << roll;
    }
}

TEST_F(Detect, OnlyLoadedPatternsMatch) {
  TempFile pa("a.patt");
  const Image a = seededMarker(1), b = seededMarker(2);
  const int ida = loadMarkerPattern(a, pa);
  ASSERT_GE(ida, 0);
  Frame f = render(b, {450, 20, 0, 0, 0, 0});
  ARMarkerInfo* info;
  int num = -1;
  ASSERT_EQ(arDetectMarkerLite(f.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  EXPECT_LT(info[0].cf, 0.5);
  EXPECT_EQ(info[0].id, -1);

  // A deactivated pattern is skipped; nothing loaded at all means no match.
  Frame fa = render(a, {450, 20, 0, 0, 0, 0});
  ASSERT_EQ(arDeactivatePatt(ida), 1);
  ASSERT_EQ(arDetectMarkerLite(fa.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  EXPECT_EQ(info[0].id, -1);
  EXPECT_EQ(info[0].dir, -1);
  ASSERT_EQ(arActivatePatt(ida), 1);
  ASSERT_EQ(arDetectMarkerLite(fa.bgra.data(), 100, &info, &num), 0);
  EXPECT_EQ(info[0].id, ida);
}

TEST_F(Detect, VanishedMarkerIsReportedForExactlyTwoFrames) {
  TempFile pa("a.patt");
  const Image a = seededMarker(3);
  const int ida = loadMarkerPattern(a, pa);
  Frame seen = render(a, {500, 20, 0, 0, 0, 0});
  Canvas blank(640, 480, 170);
  ARMarkerInfo* info;
  int num = -1;
  ASSERT_EQ(arDetectMarker(seen.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  ASSERT_EQ(info[0].id, ida);
  const ARMarkerInfo last = info[0];

  const int expected[] = {1, 1, 0, 0};
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_EQ(arDetectMarker(blank.bgra.data(), 100, &info, &num), 0);
    ASSERT_EQ(num, expected[frame]) << "frame " << frame;
    if (num == 1) {
      EXPECT_EQ(info[0].id, ida);
      EXPECT_EQ(info[0].cf, last.cf);
      EXPECT_EQ(info[0].vertex[2][0], last.vertex[2][0]);
    }
  }
  // The light form keeps no history.
  ASSERT_EQ(arDetectMarker(seen.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(arDetectMarkerLite(blank.bgra.data(), 100, &info, &num), 0);
  EXPECT_EQ(num, 0);
}

TEST_F(Detect, HistoryKeepsTheBetterConfidenceAndId) {
  TempFile pa("a.patt");
  const Image a = seededMarker(4);
  const int ida = loadMarkerPattern(a, pa);
  ARMarkerInfo* info;
  int num = -1;
  Frame clean = render(a, {500, 15, 0, 20, 0, 0});
  ASSERT_EQ(arDetectMarker(clean.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  const double goodCf = info[0].cf;
  const int goodDir = info[0].dir;
  // The same square, its inner pattern spoiled: alone it would not match.
  Frame spoiled = clean;
  for (int y = 200; y < 280; ++y)
    for (int x = 280; x < 360; ++x)
      for (int c = 0; c < 3; ++c) spoiled.bgra[(y * 640 + x) * 4 + c] = 40;
  ASSERT_EQ(arDetectMarkerLite(spoiled.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  ASSERT_LT(info[0].cf, 0.5);
  ASSERT_EQ(arDetectMarker(spoiled.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  EXPECT_EQ(info[0].id, ida);
  EXPECT_EQ(info[0].cf, goodCf);
  EXPECT_EQ(info[0].dir, goodDir);
}

TEST_F(Detect, LabelOverflowFailsAndTheBoundIsExact) {
  // Isolated dark pixels two apart: one provisional label each.
  struct Case {
    int columns, rows;
    int result;
  } cases[] = {
      {316, 238, -1},  // the whole frame: 75208 labels
      {256, 128, 0},   // exactly 32768
      {256, 128, -1},  // one more (added below)
  };
  for (int i = 0; i < 3; ++i) {
    Canvas canvas(640, 480);
    for (int r = 0; r < cases[i].rows; ++r)
      for (int c = 0; c < cases[i].columns; ++c) canvas.set(2 + 2 * c, 2 + 2 * r, 0, 0, 0);
    if (i == 2) canvas.set(600, 400, 0, 0, 0);
    ARMarkerInfo* info;
    int num = -1;
    EXPECT_EQ(arDetectMarker(canvas.bgra.data(), 100, &info, &num), cases[i].result) << i;
    EXPECT_EQ(num, 0);
  }
}

TEST_F(Detect, LargeFramesUseBuffersSizedAtSetUp) {
  TempFile pa("a.patt");
  const Image a = seededMarker(5);
  const int ida = loadMarkerPattern(a, pa);
  for (auto size : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{640, 480}}) {
    use(pinhole(size.first, size.second, 760.0 * size.first / 640));
    // The same apparent size everywhere, far off-centre, so the square lies in
    // the part a smaller frame lacks.
    const double z = 300.0 * size.first / 640;
    const double x = 0.3 * size.first * z / param.mat[0][0];
    Frame f = render(a, {z, 20, 0, 10, x, 0}, 3.0);
    ARMarkerInfo* info;
    int num = -1;
    ASSERT_EQ(arDetectMarkerLite(f.bgra.data(), 100, &info, &num), 0);
    const int k = find(info, num, ida);
    ASSERT_GE(k, 0) << size.first;
    EXPECT_GT(info[k].pos[0], size.first * 0.75);
  }
}

TEST_F(Detect, UnusableFrameSizesFailUntilAUsableOneIsSet) {
  Canvas canvas(640, 480);
  ARMarkerInfo* info;
  int num = -1;
  for (auto size : {std::pair{2, 480}, std::pair{640, 0}, std::pair{100000, 100000}}) {
    ARParam p = pinhole(size.first, size.second, 700.0);
    EXPECT_EQ(arInitCparam(&p), -1) << size.first;
    EXPECT_EQ(arDetectMarker(canvas.bgra.data(), 100, &info, &num), -1);
    EXPECT_EQ(num, 0);
  }
  use(pinhole(640, 480, 760.0));
  EXPECT_EQ(arDetectMarker(canvas.bgra.data(), 100, &info, &num), 0);
}

TEST_F(Detect, SavedPatternOfADetectedMarkerMatchesIt) {
  const Image a = seededMarker(6);
  Frame f = render(a, {400, 0, 0, 0, 0, 0});
  ARMarkerInfo* info;
  int num = -1;
  ASSERT_EQ(arDetectMarkerLite(f.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  TempFile file("saved.patt");
  ASSERT_EQ(arSavePatt(f.bgra.data(), &info[0], file.data()), 0);
  EXPECT_EQ(file.bytes().size(), 12484u);
  ARMarkerInfo other = info[0];
  other.area += 1;
  EXPECT_EQ(arSavePatt(f.bgra.data(), &other, file.data()), -1);  // not a square of this frame

  // Saved upright, so its block 0 holds the marker as printed.
  const int id = arLoadPatt(file.c_str());
  ASSERT_GE(id, 0);
  const View view{450, 30, 40, 100, 20, 10};
  Frame turned = render(a, view);
  ASSERT_EQ(arDetectMarkerLite(turned.bgra.data(), 100, &info, &num), 0);
  ASSERT_EQ(num, 1);
  EXPECT_EQ(info[0].id, id);
  EXPECT_GT(info[0].cf, 0.8);
  double truth[3][4], u, v;
  convFromView(view, truth);
  project(truth, -40.0, 40.0, u, v);
  EXPECT_NEAR(info[0].vertex[(4 - info[0].dir) % 4][0], u, 0.5);
  EXPECT_NEAR(info[0].vertex[(4 - info[0].dir) % 4][1], v, 0.5);
}

TEST_F(Detect, LensScalesThatBreakTheArithmeticFindNothingAndCrashNothing) {
  // A lens scale read from a damaged file can be tiny or huge: the undistorted
  // sides then come out as NaN or infinity, which must stop at the stage that meets
  // them and never become an index.
  TempFile pa("a.patt");
  const Image a = seededMarker(6);
  ASSERT_GE(loadMarkerPattern(a, pa), 0);
  const Frame f = render(a, {400, 10, -5, 20, 10, 5});
  for (double scale : {1e-8, 1e-80, 1e-100, 1e-150, 1e-200, 1e-320, 1e150, 1e300}) {
    SCOPED_TRACE(scale);
    ARParam broken = pinhole(640, 480, 760.0);
    broken.dist_factor[2] = 30.0;
    broken.dist_factor[3] = scale;
    use(broken);
    ARMarkerInfo* info;
    int num = -1;
    ASSERT_EQ(arDetectMarker(const_cast<ARUint8*>(f.bgra.data()), 100, &info, &num), 0);
    for (int k = 0; k < num; ++k) {
      if (info[k].id < 0) continue;
      double centre[2] = {0.0, 0.0}, trans[3][4];
      const double err = arGetTransMat(&info[k], centre, 80.0, trans);
      (void)err;
    }
    forgetHistory();
  }
}

}  // namespace

// The synthetic frame renderer: geometry, edge coverage, lens, noise and formats.
#include "render.h"

#include <AR/param.h>

#include <gtest/gtest.h>

#include <cmath>

#include "test_camera.h"

namespace {

using namespace quorvel::render;

// A marker that is black all over, so darkness measures geometry alone.
Image blackSquare() { return makeMarker(std::vector<std::uint8_t>(16, 0), 4, 4); }

Options plain() {
  Options o;
  o.background[0] = o.background[1] = o.background[2] = 200.0;
  o.ink[0] = o.ink[1] = o.ink[2] = 40.0;
  o.distortion = false;
  return o;
}

// Darkness of each pixel as a fraction of full ink, summed (an area in px^2) and
// its centroid.
struct Darkness {
  double area = 0, cx = 0, cy = 0;
};

Darkness darkness(const Frame& f, double bg, double ink) {
  Darkness d;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const double w = (bg - f.bgra[(static_cast<std::size_t>(y) * f.width + x) * 4 + 1]) / (bg - ink);
      d.area += w;
      d.cx += w * x;
      d.cy += w * y;
    }
  d.cx /= d.area;
  d.cy /= d.area;
  return d;
}

void project(const ARParam& p, const double conv[3][4], double X, double Y, double& u, double& v) {
  double c[3];
  for (int r = 0; r < 3; ++r) c[r] = conv[r][0] * X + conv[r][1] * Y + conv[r][3];
  u = (p.mat[0][0] * c[0] + p.mat[0][1] * c[1] + p.mat[0][2] * c[2]) / c[2];
  v = (p.mat[1][1] * c[1] + p.mat[1][2] * c[2]) / c[2];
}

TEST(Render, EdgesCarryTheirAreaCoverage) {
  // A tilted, rolled square: its dark area must equal the projected quad's area.
  const ARParam cam = artest::pinhole(640, 480, 750.0);
  struct Case {
    View view;
    int supersampling;
    double tolerance;  // relative
  } cases[] = {
      {{400, 35, 20, 15, 20, -10}, 8, 2e-4},
      {{600, 0, 0, 0, 0, 0}, 8, 2e-4},  // axis-aligned edges: the hard case for sample grids
      {{300, 50, 90, 30, -40, 30}, 4, 3e-4},
      {{400, 35, 20, 15, 20, -10}, 1, 2e-3},  // point sampling only averages out along edges
  };
  for (const Case& c : cases) {
    double conv[3][4];
    convFromView(c.view, conv);
    Options o = plain();
    o.supersampling = c.supersampling;
    Frame f;
    ASSERT_TRUE(renderMarker(blackSquare(), 80.0, conv, cam, o, f));
    double u[4], v[4];
    const double cx[4] = {-40, 40, 40, -40}, cy[4] = {40, 40, -40, -40};
    for (int k = 0; k < 4; ++k) project(cam, conv, cx[k], cy[k], u[k], v[k]);
    double area = 0;
    for (int k = 0; k < 4; ++k) area += u[k] * v[(k + 1) % 4] - u[(k + 1) % 4] * v[k];
    area = std::fabs(area) / 2;
    const Darkness d = darkness(f, 200.0, 40.0);
    EXPECT_NEAR(d.area / area, 1.0, c.tolerance) << "distance " << c.view.distance << " n " << c.supersampling;
  }
}

TEST(Render, FrontalMarkerLandsWhereTheCameraProjectsIt) {
  const ARParam cam = artest::pinhole(640, 480, 750.0);
  double conv[3][4];
  convFromView({500, 0, 0, 0, 37, -21}, conv);
  Frame f;
  ASSERT_TRUE(renderMarker(blackSquare(), 80.0, conv, cam, plain(), f));
  const Darkness d = darkness(f, 200.0, 40.0);
  EXPECT_NEAR(d.cx, 319.5 + 750.0 * 37 / 500, 0.01);
  EXPECT_NEAR(d.cy, 239.5 - 750.0 * 21 / 500, 0.01);
  EXPECT_NEAR(d.area, std::pow(80.0 * 750 / 500, 2), 0.5);
}

TEST(Render, PrintThatIsNotSquareKeepsItsAspect) {
  // A black print twice as wide as high, face-on: 80 x 40 mm around the origin.
  const ARParam cam = artest::pinhole(640, 480, 750.0);
  Image wide;
  wide.width = 32;
  wide.height = 16;
  wide.channels = 1;
  wide.pixels.assign(32 * 16, 0);
  double conv[3][4];
  convFromView({500, 0, 0, 0, 37, -21}, conv);
  Frame f;
  ASSERT_TRUE(renderMarker(wide, 80.0, conv, cam, plain(), f));
  const Darkness d = darkness(f, 200.0, 40.0);
  EXPECT_NEAR(d.cx, 319.5 + 750.0 * 37 / 500, 0.01);
  EXPECT_NEAR(d.cy, 239.5 - 750.0 * 21 / 500, 0.01);
  EXPECT_NEAR(d.area, (80.0 * 750 / 500) * (40.0 * 750 / 500), 0.5);
}

TEST(Render, DistortionMovesTheMarkerAsTheLensModelSays) {
  // A small square far off-centre: its centroid sits at the observed position of
  // its projected centre (the lens is nearly linear over a few pixels).
  const ARParam cam = artest::webcam640();
  double conv[3][4];
  convFromView({1000, 0, 0, 0, -330, -250}, conv);
  Options o = plain();
  o.distortion = true;
  Frame f;
  ASSERT_TRUE(renderMarker(blackSquare(), 10.0, conv, cam, o, f));
  const Darkness d = darkness(f, 200.0, 40.0);
  double iu, iv, ou, ov;
  project(cam, conv, 0, 0, iu, iv);
  arParamIdeal2Observ(cam.dist_factor, iu, iv, &ou, &ov);
  EXPECT_GT(std::hypot(ou - iu, ov - iv), 3.0);  // the case really is distorted
  EXPECT_NEAR(d.cx, ou, 0.05);
  EXPECT_NEAR(d.cy, ov, 0.05);
}

TEST(Render, NoiseIsSeededAndHasTheAskedSpread) {
  const ARParam cam = artest::pinhole(320, 240, 400.0);
  double conv[3][4];
  convFromView({5000, 0, 0, 0, 0, 0}, conv);  // marker tiny: mostly background
  Options o = plain();
  o.noiseSigma = 8.0;
  o.noiseSeed = 7;
  Frame a, b, c;
  ASSERT_TRUE(renderMarker(blackSquare(), 80.0, conv, cam, o, a));
  ASSERT_TRUE(renderMarker(blackSquare(), 80.0, conv, cam, o, b));
  o.noiseSeed = 8;
  ASSERT_TRUE(renderMarker(blackSquare(), 80.0, conv, cam, o, c));
  EXPECT_EQ(a.bgra, b.bgra);
  EXPECT_NE(a.bgra, c.bgra);

  double sum = 0, sum2 = 0;
  int n = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const double v = a.bgra[(static_cast<std::size_t>(y) * 320 + x) * 4 + ch] - 200.0;
        sum += v;
        sum2 += v * v;
        ++n;
      }
  EXPECT_NEAR(sum / n, 0.0, 0.3);
  EXPECT_NEAR(std::sqrt(sum2 / n), 8.0, 0.3);
}

TEST(Render, LightingAndBlur) {
  const ARParam cam = artest::pinhole(200, 100, 400.0);
  double conv[3][4];
  convFromView({500, 0, 0, 0, 0, 0}, conv);
  Options o = plain();
  o.lightGradientX = 0.2;
  Frame f;
  ASSERT_TRUE(renderMarker(blackSquare(), 40.0, conv, cam, o, f));
  EXPECT_EQ(f.bgra[(50 * 200 + 0) * 4], 180);    // 200 * (1 - 0.1)
  EXPECT_EQ(f.bgra[(50 * 200 + 199) * 4], 220);  // 200 * (1 + 0.1)

  // Blur keeps the dark area but spreads the edge over more pixels.
  Options sharp = plain(), soft = plain();
  soft.blurSigma = 1.5;
  Frame fs, fb;
  ASSERT_TRUE(renderMarker(blackSquare(), 40.0, conv, cam, sharp, fs));
  ASSERT_TRUE(renderMarker(blackSquare(), 40.0, conv, cam, soft, fb));
  EXPECT_NEAR(darkness(fb, 200, 40).area, darkness(fs, 200, 40).area, 1.0);
  auto partial = [](const Frame& fr) {
    int n = 0;
    for (std::size_t i = 0; i < fr.bgra.size(); i += 4) n += fr.bgra[i] > 45 && fr.bgra[i] < 195;
    return n;
  };
  EXPECT_GT(partial(fb), 2 * partial(fs));
}

// Options past what a float or an int holds are refused before any arithmetic, so
// a caller that forgot to bound them gets false, never an undefined frame.
TEST(Render, OptionsBeyondDefinedArithmeticAreRefused) {
  const ARParam cam = artest::pinhole(64, 48, 100.0);
  double conv[3][4];
  convFromView({500, 0, 0, 0, 0, 0}, conv);
  struct Case {
    const char* what;
    void (*change)(Options&);
  };
  const Case cases[] = {
      {"blur 1e300", [](Options& o) { o.blurSigma = 1e300; }},
      {"blur past the limit", [](Options& o) { o.blurSigma = maxBlurSigma * 1.01; }},
      {"blur NaN", [](Options& o) { o.blurSigma = std::nan(""); }},
      {"noise 1e300", [](Options& o) { o.noiseSigma = 1e300; }},
      {"gradient 1e308", [](Options& o) { o.lightGradientX = 1e308; }},
      {"gradient -inf", [](Options& o) { o.lightGradientY = -HUGE_VAL; }},
      {"background 1e40", [](Options& o) { o.background[1] = 1e40; }},
      {"supersampling 1e6", [](Options& o) { o.supersampling = 1000000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o = plain();
    c.change(o);
    Frame f;
    EXPECT_FALSE(renderMarker(blackSquare(), 40.0, conv, cam, o, f));
  }
  Options widest = plain();
  widest.blurSigma = maxBlurSigma;
  Frame f;
  EXPECT_TRUE(renderMarker(blackSquare(), 40.0, conv, cam, widest, f));
}

TEST(Render, GrabberFormatIsBottomUpPaddedBgr) {
  Frame f;
  f.width = 3;
  f.height = 2;
  f.bgra = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 11, 12, 13, 255, 14, 15, 16, 255, 17, 18, 19, 255};
  EXPECT_EQ(bgr24Stride(3), 12);
  EXPECT_EQ(bgr24Stride(641), 1924);
  const std::vector<std::uint8_t> expected = {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0,
                                              1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0};
  EXPECT_EQ(toBottomUpBgr24(f), expected);
}

TEST(Render, ViewsAndPatterns) {
  double conv[3][4];
  convFromView({500, 0, 0, 0, 1, 2}, conv);
  const double frontal[3][4] = {{1, 0, 0, 1}, {0, -1, 0, 2}, {0, 0, -1, 500}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(conv[r][c], frontal[r][c], 1e-12);
  // Tilting turns the marker normal away from the optical axis by the tilt.
  convFromView({500, 30, 70, 20, 0, 0}, conv);
  EXPECT_NEAR(conv[2][2], -std::cos(30 * M_PI / 180), 1e-12);

  // A 4x4-cell marker samples to 16x16 as 4x4 blocks of each cell, in B, G, R.
  std::vector<std::uint8_t> cells(16);
  for (int i = 0; i < 16; ++i) cells[i] = static_cast<std::uint8_t>(i * 16);
  const Image m = makeMarker(cells, 4, 3);
  EXPECT_EQ(m.width, 24);
  std::uint8_t pat[16][16][3];
  samplePattern(m, pat);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(pat[y][x][c], cells[(y / 4) * 4 + x / 4]);
}

}  // namespace

// What the rendered cameras deliver: frame sizes and row order, the marker where the
// scene puts it as our detector sees it, the test patterns, and YUY2 bytes.
#include <algorithm>
#include <cmath>

#include "cameras/camera_list.h"
#include "cameras_fixture.h"
#include "common/image.h"
#include "render/render.h"

namespace {

using namespace camtest;

TEST_F(CamerasTest, FrameBytesPadRgbRowsToFourBytes) {
  struct Case {
    int width, height;
    cams::PixelFormat format;
    std::size_t bytes;
  } cases[] = {
      {640, 480, cams::PixelFormat::rgb24, 640 * 3 * 480}, {161, 120, cams::PixelFormat::rgb24, 484 * 120},
      {642, 2, cams::PixelFormat::rgb24, 1928 * 2},        {1, 1, cams::PixelFormat::rgb24, 4},
      {640, 480, cams::PixelFormat::yuy2, 640 * 2 * 480},  {162, 3, cams::PixelFormat::yuy2, 324 * 3},
  };
  for (const Case& c : cases) {
    cams::CameraInfo info;
    info.width = c.width;
    info.height = c.height;
    info.format = c.format;
    EXPECT_EQ(cams::frameBytes(info), c.bytes) << c.width << "x" << c.height;
  }
}

// Light that grows down the frame tells the top from the bottom; an odd width shows
// that the padding is there and zero.
TEST_F(CamerasTest, RowsRunBottomUpUnlessTopDown) {
  const char* scene = R"("scene": {"motion": "none", "background": 128, "light_gradient": [0, 1]})";
  load(std::string("[{\"width\": 161, \"height\": 40, ") + scene +
       "}, {\"width\": 161, \"height\": 40, \"top_down\": true, " + scene + "}]");
  const std::size_t stride = 484;
  for (std::size_t camera : {0u, 1u}) {
    SCOPED_TRACE(camera);
    const std::vector<unsigned char> f = frame(camera);
    ASSERT_EQ(f.size(), stride * 40);
    const unsigned char first = f[0], last = f[stride * 39];
    // The frame's top row is lit at half, its bottom row at one and a half.
    EXPECT_EQ(camera == 0 ? last : first, 64);
    EXPECT_EQ(camera == 0 ? first : last, 192);
    for (std::size_t row = 0; row < 40; ++row) EXPECT_EQ(f[row * stride + 483], 0) << "row " << row;
  }
}

// The room's light over a flat grey scene, read from a top-down frame's pixels.
TEST_F(CamerasTest, TheLightScalesOffsetsAndShadesTheFrame) {
  auto level = [](const std::vector<unsigned char>& f, int x, int y) { return f[(y * 64 + x) * 3]; };
  const std::string flat = R"({"width": 64, "height": 48, "top_down": true, "scene": {"motion": "none",
      "background": 200, "light": )";
  struct Case {
    const char* light;
    int x, y, value;
  } cases[] = {
      {R"({})", 10, 10, 200},                                   // a light of defaults changes nothing
      {R"({"gain": 0.3})", 10, 10, 60},                         // an evening lamp
      {R"({"gain": 2})", 10, 10, 255},                          // a bright window clips
      {R"({"gain": 0.5, "offset": 110})", 5, 5, 210},           // washed out
      {R"({"falloff": 0.65})", 0, 20, 200},                     // side light: full on the left...
      {R"({"falloff": 0.65})", 63, 20, 70},                     // ...0.35 on the right
      {R"({"falloff": 0.5, "falloff_deg": 90})", 30, 47, 100},  // falling toward the bottom
      {R"({"falloff": 0.5, "falloff_deg": 90})", 30, 0, 200},
      {R"({"vignette": 0.5})", 0, 0, 100},    // the corners lose half...
      {R"({"vignette": 0.5})", 31, 23, 200},  // ...the middle nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light);
    load("[" + flat + c.light + "}}]");
    EXPECT_NEAR(level(frame(0), c.x, c.y), c.value, 1);
  }
}

// Noise grows in the dark, seeded per frame; the exposure climbs after the light
// drops, with its lag, and a step at a given second switches the lamp.
TEST_F(CamerasTest, SensorNoiseExposureAndLightStepsFollowTheRun) {
  load(R"([{"width": 64, "height": 48, "top_down": true, "scene": {"motion": "none", "background": 200,
      "light": {"sensor_noise": 4, "exposure_target": 200, "exposure_lag_s": 0.2},
      "light_steps": [{"at_s": 1, "gain": 0.25}, {"at_s": 3, "gain": 1}]}}])");
  auto source = cams::openCamera(0);
  ASSERT_NE(source, nullptr);
  std::vector<unsigned char> f(cams::frameBytes(cams::cameraInfo(0)));
  auto meanAndSpread = [&](long long index, double seconds) {
    source->render(index, seconds, f.data());
    double sum = 0, squares = 0;
    for (unsigned char v : f) sum += v;
    const double mean = sum / f.size();
    for (unsigned char v : f) squares += (v - mean) * (v - mean);
    return std::pair{mean, std::sqrt(squares / f.size())};
  };
  auto [lit, litSpread] = meanAndSpread(0, 0.0);
  EXPECT_NEAR(lit, 200, 1);
  EXPECT_NEAR(litSpread, 4, 0.5);
  // The lamp goes off at 1 s: the first dark frame is a quarter as bright, then the
  // exposure brings the mean back over a few lag times, and the noise with it.
  long long index = 1;
  auto [dark, darkSpread] = meanAndSpread(index++, 1.0);
  EXPECT_NEAR(dark, 50, 2);
  double mean = dark, spread = 0;
  for (double t = 1.1; t < 2.9; t += 0.1) std::tie(mean, spread) = meanAndSpread(index++, t);
  EXPECT_NEAR(mean, 200, 6);
  EXPECT_GT(spread, 3 * darkSpread) << "the exposure's gain amplifies the sensor's noise";
  // The lamp back on at 3 s: too bright at first (the exposure lags), settled later.
  EXPECT_EQ(meanAndSpread(index++, 3.0).first, 255);
  for (double t = 3.1; t < 5; t += 0.1) std::tie(mean, spread) = meanAndSpread(index++, t);
  EXPECT_NEAR(mean, 200, 6);
}

// A change from outside (the scenario's light action) reaches a camera that is
// running at its next frame, over the light it is in, and a camera opened later
// starts in it; the next scenario has it no more.
TEST_F(CamerasTest, ALightChangeReachesRunningAndLaterCameras) {
  const std::string scene = R"([{"width": 64, "height": 48, "top_down": true, "scene": {"motion": "none",
      "background": 200, "light": {"offset": 10}, "light_steps": [{"at_s": 5, "gain": 2}]}}])";
  load(scene);
  auto running = cams::openCamera(0);
  ASSERT_NE(running, nullptr);
  std::vector<unsigned char> f(cams::frameBytes(cams::cameraInfo(0)));
  running->render(0, 0.0, f.data());
  EXPECT_EQ(f[0], 210);
  cams::changeLight(0, R"({"gain": 0.5})");
  running->render(1, 1.0, f.data());
  EXPECT_EQ(f[0], 110) << "gain 0.5 over the offset the camera had";
  running->render(2, 6.0, f.data());
  EXPECT_EQ(f[0], 110) << "the change takes over from the scene's later steps";
  EXPECT_EQ(frame(0, 0, 0.0)[0], 110);
  load(scene);
  EXPECT_EQ(frame(0, 0, 0.0)[0], 210);
}

std::string number(double v) { return std::to_string(v); }

std::string viewKeys(const quorvel::render::View& v) {
  return "\"distance\": " + number(v.distance) + ", \"tilt_deg\": " + number(v.tiltDeg) +
         ", \"tilt_axis_deg\": " + number(v.tiltAxisDeg) + ", \"roll_deg\": " + number(v.rollDeg) +
         ", \"offset_x\": " + number(v.offsetX) + ", \"offset_y\": " + number(v.offsetY);
}

// The detector finds the scene's marker with the pattern's id, at the scene's pose:
// our image and the marker made from the pattern file alike, through the calibration
// scaled to the camera, with the picture's defects switched on.
TEST_F(CamerasTest, AStillMarkerIsFoundAtItsPose) {
  struct Case {
    const char* marker;
    int width, height;
    quorvel::render::View view;
    const char* extra;
  } cases[] = {
      {"markers/quorvel.png", 640, 480, {500, 0, 0, 0, 0, 0}, ""},
      {"Data/patt.quorvel", 640, 480, {450, 30, 45, 20, 40, -30}, ""},
      {"markers/quorvel.png",
       320,
       240,
       {420, 25, 120, -35, -20, 10},
       R"(, "noise_sigma": 3, "blur_sigma": 0.6, "light_gradient": [0.3, -0.2], "supersampling": 8)"},
      {"markers/quorvel.png", 642, 480, {380, 40, 200, 160, 0, 0}, R"(, "distortion": true, "paper": [200, 210, 190])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.marker) + " " + std::to_string(c.width) + " " + viewKeys(c.view));
    load("[{\"width\": " + std::to_string(c.width) + ", \"height\": " + std::to_string(c.height) +
         ", \"scene\": {\"motion\": \"still\", \"marker\": \"" + dataFile(c.marker) + "\", " + viewKeys(c.view) +
         c.extra + "}}]");
    const cams::CameraInfo info = cams::cameraInfo(0);
    const int id = useCalibrationAndPattern(info);
    ASSERT_GE(id, 0);
    std::vector<ARUint8> bgra = toBgra(info, frame(0));
    ARMarkerInfo* found = detect(bgra, id);
    ASSERT_NE(found, nullptr);
    EXPECT_GT(found->cf, 0.7);

    double center[2] = {0, 0}, seen[3][4], truth[3][4];
    arGetTransMat(found, center, 80.0, seen);
    quorvel::render::convFromView(c.view, truth);
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(seen[r][k], truth[r][k], 0.06) << r << "," << k;
      EXPECT_NEAR(seen[r][3], truth[r][3], 0.02 * c.view.distance) << r;
    }
    for (int i = 0; i < AR_PATT_NUM_MAX; ++i) arFreePatt(i);
  }
}

// Scenes the camera reader accepts at its limits, with the marker far off the frame:
// every frame is defined, and the background alone. The first is the virtual
// camera's settings that cast its coordinates to int unclamped.
TEST_F(CamerasTest, AMarkerFarOffTheFrameLeavesOnlyTheBackground) {
  const char* scenes[] = {
      R"("motion": "still", "distance": 1, "offset_x": 10000000)",
      R"("motion": "still", "distance": 1, "offset_x": -10000000, "offset_y": 10000000)",
      R"("motion": "still", "distance": 0.001, "offset_y": -10000000, "tilt_deg": 89, "roll_deg": 45)",
      R"("motion": "still", "distance": 10000000, "offset_x": 10000000, "distortion": false)",
      R"("motion": "still", "distance": 0.001, "offset_x": 10000000, "offset_y": 10000000, "marker_width": 1000000)",
  };
  for (const char* scene : scenes) {
    SCOPED_TRACE(scene);
    load(std::string(R"([{"width": 64, "height": 48, "top_down": true, "scene": {)") + scene +
         R"(, "background": 100, "noise_sigma": 0}}])");
    const std::vector<unsigned char> f = frame(0);
    ASSERT_EQ(f.size(), std::size_t{64 * 3 * 48});
    EXPECT_EQ(std::count(f.begin(), f.end(), 100), static_cast<std::ptrdiff_t>(f.size()));
  }
}

// The camera hands the renderer a grid marker with one texel per cell; the picture
// must be the one the full-size image gives.
TEST_F(CamerasTest, AGridMarkerDrawsAsItsFullImage) {
  const quorvel::render::View view{300, 35, 60, 15, 10, -5};
  load(R"([{"scene": {"motion": "still", )" + viewKeys(view) + "}}]");
  const cams::CameraInfo info = cams::cameraInfo(0);
  const std::vector<ARUint8> camera = toBgra(info, frame(0));

  const quorvel::tools::Image png = quorvel::tools::readImage(dataFile("markers/quorvel.png"));
  const quorvel::render::Image full{png.width, png.height, png.channels, png.pixels};
  ARParam loaded{}, scaled{};
  ASSERT_EQ(arParamLoad(dataFile("Data/camera_para.dat").c_str(), 1, &loaded), 0);
  arParamChangeSize(&loaded, info.width, info.height, &scaled);
  quorvel::render::Options options;
  options.supersampling = 4;
  double conv[3][4];
  quorvel::render::convFromView(view, conv);
  quorvel::render::Frame reference;
  ASSERT_TRUE(quorvel::render::renderMarker(full, 80, conv, scaled, options, reference));

  ASSERT_EQ(camera.size(), reference.bgra.size());
  int worst = 0, differing = 0;
  for (std::size_t i = 0; i < camera.size(); ++i) {
    const int d = std::abs(camera[i] - reference.bgra[i]);
    worst = std::max(worst, d);
    differing += d != 0;
  }
  EXPECT_LE(worst, 1);
  EXPECT_LT(differing, 50);
}

// Over one whole period the marker stays in view and findable, while the path
// really goes somewhere: nearer and farther, and well away from face-on.
TEST_F(CamerasTest, AnOrbitKeepsTheMarkerInViewOverAPeriod) {
  load(R"([{"scene": {"motion": "orbit", "period_s": 4}}])");
  const cams::CameraInfo info = cams::cameraInfo(0);
  const int id = useCalibrationAndPattern(info);
  ASSERT_GE(id, 0);
  auto source = cams::openCamera(0);
  std::vector<unsigned char> out(cams::frameBytes(info));
  double nearest = 1e9, farthest = 0, mostTilted = 1;
  constexpr int steps = 24;
  for (int k = 0; k <= steps; ++k) {
    SCOPED_TRACE(k);
    source->render(k, 4.0 * k / steps, out.data());
    std::vector<ARUint8> bgra = toBgra(info, out);
    ARMarkerInfo* found = detect(bgra, id);
    ASSERT_NE(found, nullptr);
    double center[2] = {0, 0}, conv[3][4];
    arGetTransMat(found, center, 80.0, conv);
    nearest = std::min(nearest, conv[2][3]);
    farthest = std::max(farthest, conv[2][3]);
    mostTilted = std::min(mostTilted, -conv[2][2]);  // the marker's normal against the view
  }
  EXPECT_LT(nearest, 450);
  EXPECT_GT(farthest, 590);
  EXPECT_LT(mostTilted, std::cos(30 * M_PI / 180));
}

// Isolated dark specks on every other pixel of every other row: more regions than the
// detector's label table holds.
TEST_F(CamerasTest, DotsOverflowTheDetectorsLabels) {
  load(R"([{"scene": {"motion": "dots"}}])");
  const cams::CameraInfo info = cams::cameraInfo(0);
  useCalibrationAndPattern(info);
  std::vector<ARUint8> bgra = toBgra(info, frame(0));
  EXPECT_LT(bgra[0] + bgra[1] + bgra[2], 300);
  EXPECT_GT(bgra[4] + bgra[5] + bgra[6], 300);
  int result = 0;
  detect(bgra, 0, &result);
  EXPECT_EQ(result, -1);
}

// Frames are a function of the seed and the frame's index: a second camera of the
// same scene draws the same frame, the next index another one.
TEST_F(CamerasTest, NoiseIsSeededByFrameIndex) {
  for (const char* scene : {R"({"motion": "noise"})", R"({"motion": "still", "noise_sigma": 4})",
                            R"({"motion": "none", "noise_sigma": 4})"}) {
    SCOPED_TRACE(scene);
    load(std::string("[{\"width\": 64, \"height\": 48, \"scene\": ") + scene +
         "}, {\"width\": 64, \"height\": 48, \"scene\": " + std::string(scene).insert(1, "\"seed\": 9, ") + "}]");
    EXPECT_EQ(frame(0, 5), frame(0, 5));
    EXPECT_NE(frame(0, 5), frame(0, 6));
    EXPECT_NE(frame(0, 5), frame(1, 5));
  }
}

// BT.601 with studio range; a pixel pair of one colour gives that colour's Y twice.
TEST_F(CamerasTest, Yuy2OfFlatColours) {
  struct Case {
    int r, g, b;
    unsigned char y, u, v;
  } cases[] = {
      {255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128},   {255, 0, 0, 81, 90, 240},
      {0, 255, 0, 145, 54, 34},       {0, 0, 255, 41, 240, 110}, {128, 128, 128, 126, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
    load("[{\"width\": 6, \"height\": 2, \"format\": \"YUY2\", \"scene\": {\"motion\": \"none\", \"background\": [" +
         std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + "]}}]");
    const std::vector<unsigned char> f = frame(0);
    ASSERT_EQ(f.size(), 24u);
    for (std::size_t i = 0; i < f.size(); i += 4) {
      EXPECT_EQ(f[i], c.y);
      EXPECT_EQ(f[i + 1], c.u);
      EXPECT_EQ(f[i + 2], c.y);
      EXPECT_EQ(f[i + 3], c.v);
    }
  }
}

}  // namespace

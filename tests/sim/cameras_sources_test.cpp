// The image-folder camera and the truth log.
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "cameras_fixture.h"
#include "common/image.h"
#include "render/render.h"

namespace {

using namespace camtest;
using quorvel::tools::Image;

Image flat(int width, int height, int channels, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image(width, height, channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.at(x, y);
      p[0] = r;
      if (channels == 3) p[1] = g, p[2] = b;
    }
  return image;
}

// Files play in name order whatever their kind, other files are passed over, and the
// folder starts again after its last image.
TEST_F(CamerasTest, AnImageFolderPlaysInNameOrderAndLoops) {
  Image first = flat(8, 6, 3, 0, 0, 255);
  first.at(0, 0)[0] = 255;  // the image's top-left pixel: red over blue
  first.at(0, 0)[2] = 0;
  quorvel::tools::writeImage(path("a.png"), first);
  quorvel::tools::writeImage(path("b.ppm"), flat(8, 6, 3, 10, 200, 30));
  quorvel::tools::writeImage(path("c.pgm"), flat(8, 6, 1, 77, 0, 0));
  std::ofstream(path("notes.txt")) << "not an image";
  load(R"([{"width": 8, "height": 6, "images": ")" + folder_.string() + R"("},
           {"width": 8, "height": 6, "top_down": true, "images": ")" +
       folder_.string() + R"("}])");

  const std::size_t stride = 24, bottomRow = 5 * stride;
  const unsigned char expected[3][3] = {{255, 0, 0}, {30, 200, 10}, {77, 77, 77}};  // B, G, R of a pixel
  for (long long index = 0; index < 7; ++index) {
    SCOPED_TRACE(index);
    const std::vector<unsigned char> f = frame(0, index, index / 30.0);
    ASSERT_EQ(f.size(), stride * 6);
    const unsigned char* pixel = &f[bottomRow + 3];  // the image's second pixel of its top row
    const unsigned char* want = expected[index % 3];
    EXPECT_EQ(std::vector<unsigned char>(pixel, pixel + 3), std::vector<unsigned char>(want, want + 3));
  }
  // The red corner is the image's top-left: the last row of a bottom-up frame, the
  // first of a top-down one.
  EXPECT_EQ(frame(0)[bottomRow + 2], 255);
  EXPECT_EQ(frame(1)[2], 255);
  EXPECT_EQ(frame(1)[bottomRow + 2], 0);

  std::ofstream(path("d.png")) << "broken";
  EXPECT_NE(refusal(R"([{"width": 8, "height": 6, "images": ")" + folder_.string() + R"("}])").find(path("d.png")),
            std::string::npos);
  std::filesystem::remove(path("d.png"));
  EXPECT_NE(refusal(R"([{"width": 9, "height": 6, "images": ")" + folder_.string() + R"("}])")
                .find("[0].images: " + path("a.png") + ": is 8x6, the camera 9x6"),
            std::string::npos);
  std::filesystem::create_directories(path("empty"));
  EXPECT_NE(refusal(R"([{"images": ")" + path("empty") + R"("}])").find("holds no PNG, PGM or PPM image"),
            std::string::npos);
}

// A streaming thread keeps its camera while the main thread opens others and even
// replaces the whole scenario: the frames it draws are the ones it would have drawn.
TEST_F(CamerasTest, AnOpenCameraOutlivesTheScenarioAroundIt) {
  const std::string scene = R"([{"width": 160, "height": 120, "scene": {"motion": "orbit", "noise_sigma": 2}}])";
  load(scene);
  std::vector<std::vector<unsigned char>> expected;
  for (long long index = 0; index < 40; ++index) expected.push_back(frame(0, index, index / 30.0));

  auto streaming = cams::openCamera(0);
  std::vector<std::vector<unsigned char>> drawn(expected.size(), std::vector<unsigned char>(expected[0].size()));
  std::thread thread([&] {
    for (std::size_t index = 0; index < drawn.size(); ++index)
      streaming->render(index, index / 30.0, drawn[index].data());
  });
  for (int round = 0; round < 20; ++round) {
    auto other = cams::openCamera(0);
    load(round % 2 ? scene : R"([{"width": 64, "height": 48, "scene": {"motion": "noise"}}, {}])");
    other.reset();
  }
  thread.join();
  streaming.reset();
  EXPECT_TRUE(drawn == expected);
}

struct LogLine {
  double seconds = 0;
  long long index = -1;
  int visible = -1;
  double conv[3][4] = {};
};

// The lines after the first `skip`.
std::vector<LogLine> readLog(const std::string& file, int skip = 0) {
  std::vector<LogLine> lines;
  std::ifstream in(file);
  std::string text;
  while (std::getline(in, text)) {
    if (skip-- > 0) continue;
    std::istringstream fields(text);
    LogLine line;
    fields >> line.seconds >> line.index >> line.visible;
    for (auto& row : line.conv)
      for (double& v : row) fields >> v;
    std::string rest;
    EXPECT_TRUE(fields && !(fields >> rest)) << "a malformed line: " << text;
    lines.push_back(line);
  }
  return lines;
}

// One line per rendered frame, appended: when, which frame, whether all of the marker
// was in the picture, and the transform it was drawn with.
TEST_F(CamerasTest, TheTruthLogHasALinePerFrame) {
  const quorvel::render::View view{450, 20, 30, 10, 25, -15};
  std::ofstream(path("still.log")) << "an earlier line\n";
  load(R"([{"truth_log": ")" + path("still.log") +
       R"(", "scene": {"motion": "still", "distance": 450, "tilt_deg": 20, "tilt_axis_deg": 30, "roll_deg": 10,
                        "offset_x": 25, "offset_y": -15}},
           {"truth_log": ")" +
       path("aside.log") + R"(", "scene": {"motion": "still", "offset_x": 200}},
           {"truth_log": ")" +
       path("none.log") + R"(", "scene": {"motion": "none"}}])");
  const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  {
    auto source = cams::openCamera(0);
    std::vector<unsigned char> out(cams::frameBytes(cams::cameraInfo(0)));
    for (long long index : {0, 1, 7}) source->render(index, index / 30.0, out.data());
  }
  frame(1, 3);
  frame(2, 4);
  const double after = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();

  std::string kept;
  std::getline(std::ifstream(path("still.log")) >> std::ws, kept);
  EXPECT_EQ(kept, "an earlier line");
  const std::vector<LogLine> still = readLog(path("still.log"), 1);
  ASSERT_EQ(still.size(), 3u);
  double truth[3][4];
  quorvel::render::convFromView(view, truth);
  const long long indices[] = {0, 1, 7};
  for (std::size_t i = 0; i < still.size(); ++i) {
    EXPECT_EQ(still[i].index, indices[i]);
    EXPECT_EQ(still[i].visible, 1);
    EXPECT_GE(still[i].seconds, before - 1);
    EXPECT_LE(still[i].seconds, after + 1);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(still[i].conv[r][c], truth[r][c], 1e-5);
  }

  const std::vector<LogLine> aside = readLog(path("aside.log"));
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].index, 3);
  EXPECT_EQ(aside[0].visible, 0);
  EXPECT_NEAR(aside[0].conv[0][3], 200, 1e-9);

  const std::vector<LogLine> none = readLog(path("none.log"));
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].visible, 0);
  for (const auto& row : none[0].conv)
    for (double v : row) EXPECT_EQ(v, 0);
}

}  // namespace

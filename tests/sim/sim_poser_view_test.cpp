// Poser's view on the simulated desktop: the view file read whole or not at all, the
// scene drawn where Poser's lens rule puts it, and a torn file never blanking it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scenario/poser_view.h"

namespace {

using quorvel::sim::PoserCamera;
using quorvel::sim::PoserScene;

constexpr double mmPerUnit = 2621.28;
constexpr std::uint32_t outline = 0xFFCC00;

// 500 mm straight above the marker, looking down, the marker's +y up in the picture.
std::string aboveText(double focal = 35.0) {
  const double h = 500.0 / mmPerUnit;
  char buffer[512];
  std::snprintf(buffer, sizeof buffer,
                "quorvel-poser-view 1\nbackground 1 0 1\nfocal %.17g\nframe_width 36\n"
                "world 1 0 0 0  0 0 -1 0  0 1 0 0  0 %.17g 0 1\nend\n",
                focal, h);
  return buffer;
}

std::array<double, 3> marker(double x, double y) { return {x / mmPerUnit, 0.0, -y / mmPerUnit}; }

TEST(SimPoserView, TheViewFileIsTakenWholeOrNotAtAll) {
  const std::string good = aboveText();
  const auto camera = quorvel::sim::parsePoserCamera(good);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->background, 0xFF00FFu);
  EXPECT_DOUBLE_EQ(camera->focal, 35.0);
  EXPECT_DOUBLE_EQ(camera->frameWidth, 36.0);
  EXPECT_DOUBLE_EQ(camera->world[13], 500.0 / mmPerUnit);

  const struct {
    const char* why;
    std::string text;
  } bad[] = {
      {"cut before its end", good.substr(0, good.find("end"))},
      {"cut inside the matrix", good.substr(0, good.find(" 0 1\nend"))},
      {"another format", "quorvel-poser-view 2\n" + good.substr(good.find('\n') + 1)},
      {"an unknown entry", good.substr(0, good.find("end")) + "zoom 2\nend\n"},
      {"no focal length", good.substr(0, good.find("focal")) + good.substr(good.find("frame_width"))},
      {"a focal length of 0", aboveText(0.0)},
      {"empty", ""},
  };
  for (const auto& c : bad) EXPECT_FALSE(quorvel::sim::parsePoserCamera(c.text)) << c.why;
}

TEST(SimPoserView, TheOutlineLandsWherePosersLensRuleSays) {
  const PoserCamera camera = *quorvel::sim::parsePoserCamera(aboveText());
  const int w = 400, h = 300;
  // Focal 35 mm on a 36 mm frame across 400 px: 388.9 px; the corner (40, 40) mm is
  // 40/500 of that right of and above the middle.
  const double f = 35.0 / 36.0 * w;
  const auto corner = quorvel::sim::projectPoint(camera, w, h, marker(40, 40));
  ASSERT_TRUE(corner);
  EXPECT_NEAR((*corner)[0], w / 2.0 + f * 40 / 500, 1e-9);
  EXPECT_NEAR((*corner)[1], h / 2.0 - f * 40 / 500, 1e-9);
  EXPECT_FALSE(quorvel::sim::projectPoint(camera, w, h, {0.0, 1.0, 0.0})) << "behind the camera";

  PoserScene scene;
  scene.figure = false;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0);
  quorvel::sim::drawPoserScene(scene, camera, pixels.data(), w, h);
  auto at = [&](double x, double y) { return pixels[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]; };
  // The middle of the outline's top edge and of its left edge, the red tick beyond
  // its right edge (so a mirror shows); between the grid's lines inside the marker,
  // Poser's background.
  EXPECT_EQ(at(w / 2.0, h / 2.0 - f * 40 / 500), outline);
  EXPECT_EQ(at(w / 2.0 - f * 40 / 500, h / 2.0), outline);
  EXPECT_EQ(at(w / 2.0 + f * 50 / 500, h / 2.0), 0xE03020u) << "the tick along the marker's x axis";
  EXPECT_EQ(at(w / 2.0 + f * 20 / 500, h / 2.0 - f * 20 / 500), 0xFF00FFu);

  // With the figure, the box's top covers the marker's middle.
  scene.figure = true;
  quorvel::sim::drawPoserScene(scene, camera, pixels.data(), w, h);
  const std::uint32_t top = at(w / 2.0 + 3, h / 2.0 + 3);
  EXPECT_NE(top, 0xFF00FFu);
  EXPECT_GT(top & 0xFF, (top >> 16) & 0xFF) << "the box is blue";
}

TEST(SimPoserView, APainterKeepsItsLastCameraWhileTheFileIsBeingReplaced) {
  const auto dir = std::filesystem::temp_directory_path() / ("quorvel-view-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PoserScene scene;
  scene.cameraFile = (dir / "view.txt").string();
  auto paint = quorvel::sim::poserViewPainter(scene);
  const int w = 80, h = 60;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0x123456);
  paint(pixels.data(), w, h);
  EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x123456u), w * h) << "no camera yet: the fill stays";

  std::ofstream(scene.cameraFile) << aboveText();
  paint(pixels.data(), w, h);
  const std::vector<std::uint32_t> drawn = pixels;
  EXPECT_LT(std::count(drawn.begin(), drawn.end(), 0x123456u), w * h / 10);

  std::ofstream(scene.cameraFile) << aboveText().substr(0, 40);
  std::fill(pixels.begin(), pixels.end(), 0x123456);
  paint(pixels.data(), w, h);
  EXPECT_EQ(pixels, drawn);
  std::filesystem::remove_all(dir);
}

}  // namespace

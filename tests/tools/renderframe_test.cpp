/*
 * Runs the quorvel_renderframe tool as a separate process and judges it by its exit code, its
 * printed text and the files it writes. One test compares the same scene pixel by pixel across
 * output formats, one feeds the printed pose back in as a transform, and one walks a table of
 * command lines the tool must refuse. The tests share the data directory and one scene string, and
 * their output goes to the scratch directory.
 */
#include "common/image.h"
#include "run_tool.h"
#include "test_files.h"

#include <render.h>

#include <gtest/gtest.h>

using namespace quorvel::tools;

namespace {

// Defined before the scene string because that string is built from it; within one file, globals
// are initialised in order of definition.
const std::string dataDir = QUORVEL_DATA_DIR;
// Starts with a blank so that it can be appended straight after an output path.
const std::string scene = " --marker " + dataDir + "/markers/flag.png --calib " + dataDir +
                          "/Data/camera_para.dat --distance 420 --tilt 25 --roll 30 --paper 250,120,20 --ink 10,40,90";

TEST(FrameRenderer, EveryOutputFormatHoldsTheSamePixels) {
  const std::string png = fixture::scratchPath("frame.png"), bgra = fixture::scratchPath("frame.bgra"),
                    bgr24 = fixture::scratchPath("frame.bgr24"), pgm = fixture::scratchPath("frame.pgm");
  // Only the extension of the output path differs between the four runs, so that alone selects the
  // format.
  for (const std::string& out : {png, bgra, bgr24, pgm}) {
    const fixture::ToolRun run = fixture::runTool("quorvel_renderframe", "--out " + out + scene);
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  const Image picture = readImage(png);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  const std::string top = fixture::readFile(bgra);
  const std::string bottom = fixture::readFile(bgr24);
  const int stride = quorvel::render::bgr24Stride(640);
  // These are assertions that stop the test, because the loop below indexes the raw bytes without
  // any bounds check.
  ASSERT_EQ(top.size(), 640u * 480 * 4);
  ASSERT_EQ(bottom.size(), static_cast<std::size_t>(stride) * 480);

  // The coloured print makes a swapped channel or a flipped row show.
  int coloured = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t* rgb = picture.at(x, y);
      // Four bytes a pixel, top row first: pixel (2, 1) starts at byte (640 + 2) * 4 = 2568.
      const auto* b = reinterpret_cast<const std::uint8_t*>(top.data()) + (y * 640 + x) * 4;
      // Rows are stored bottom-up here, so picture row 0 is read from stored row 479. Rows are
      // stepped by the stride rather than by 640 * 3.
      const auto* g = reinterpret_cast<const std::uint8_t*>(bottom.data()) + (479 - y) * stride + x * 3;
      ASSERT_EQ(rgb[0], b[2]);
      ASSERT_EQ(rgb[1], b[1]);
      ASSERT_EQ(rgb[2], b[0]);
      ASSERT_EQ(b[3], 255);
      ASSERT_TRUE(g[0] == b[0] && g[1] == b[1] && g[2] == b[2]) << x << "," << y;
      // Paper of 250,120,20 has red 230 above blue and counts; ink of 10,40,90 has less red than
      // blue and does not.
      coloured += rgb[0] > rgb[2] + 100;
    }
  EXPECT_GT(coloured, 500);  // the orange paper is in the picture
  EXPECT_EQ(readImage(pgm).channels, 1);
}

TEST(FrameRenderer, PoseGivenAsATransformOrAsAViewGivesTheSameFrame) {
  const fixture::ToolRun viewed =
      fixture::runTool("quorvel_renderframe", "--print-pose --out " + fixture::scratchPath("view.bgra") + scene);
  ASSERT_EQ(viewed.exitCode, 0) << viewed.output;
  std::string conv;
  // Turns the printed numbers into the comma-separated form --conv takes: "1 0\n" becomes "1,0,".
  // The pop_back below then drops the final comma, so the output has to end in exactly one
  // separator.
  for (char c : viewed.output) conv += c == ' ' || c == '\n' ? ',' : c;
  conv.pop_back();
  // The colours are repeated because the scene string also holds --distance, which the tool
  // refuses together with --conv.
  const std::string colours = " --paper 250,120,20 --ink 10,40,90";
  const fixture::ToolRun direct = fixture::runTool(
      "quorvel_renderframe", "--conv " + conv + " --out " + fixture::scratchPath("conv.bgra") + " --marker " + dataDir +
                                 "/markers/flag.png --calib " + dataDir + "/Data/camera_para.dat" + colours);
  ASSERT_EQ(direct.exitCode, 0) << direct.output;
  // The printed transform is rounded to 1e-9, far below what moves a pixel edge.
  const std::string a = fixture::readFile(fixture::scratchPath("view.bgra"));
  const std::string b = fixture::readFile(fixture::scratchPath("conv.bgra"));
  // The loop below walks both buffers by the length of the first.
  ASSERT_EQ(a.size(), b.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ += std::abs(a[i] - b[i]) > 1;
  EXPECT_EQ(differ, 0u);
}

// Exit code 2 goes with a missing, malformed or out-of-range option, 1 with a file whose content
// or type the tool can't use.
TEST(FrameRenderer, BadRequestsAreRefused) {
  const std::string calib = " --calib " + dataDir + "/Data/camera_para.dat";
  const std::string marker = " --marker " + dataDir + "/markers/flag.png";
  const std::string out = " --out " + fixture::scratchPath("never.png");
  // The file exists, so the refusal has to come from its content and not from a failure to open
  // it.
  const std::string shortCalib = fixture::writeFile("short.dat", std::string(100, '\0'));
  struct Case {
    std::string args;
    int exitCode;
    const char* said;
  };
  // The --conv rows hold first 11 numbers, one short; then 12 whose last, the distance along the
  // view, is -5 and so behind the camera; then a valid 500 that clashes only with --distance.
  const Case cases[] = {
      {marker + out, 2, "--calib is required"},
      {marker + " --calib " + shortCalib + out, 1, "not a camera parameter file"},
      {" --marker " + dataDir + "/Data/patt.flag" + calib + out, 1, "not a PNG"},
      {marker + calib + out + " --conv 1,0,0,0,0,1,0,0,0,0,1", 2, "expected 12 comma-separated numbers"},
      {marker + calib + out + " --conv 1,0,0,0,0,-1,0,0,0,0,-1,-5", 2, "in front of the camera"},
      {marker + calib + out + " --conv 1,0,0,0,0,-1,0,0,0,0,-1,500 --distance 300", 2, "--conv replaces"},
      {marker + calib + out + " --noise -1", 2, "--noise goes from 0 to 255"},
      {marker + calib + out + " --noise 1e300", 2, "--noise goes from 0 to 255"},
      // Far past a float, past an int's kernel, and minutes of blurring.
      {marker + calib + out + " --blur 1e300", 2, "--blur goes from 0 to 50"},
      {marker + calib + out + " --blur 1e6", 2, "--blur goes from 0 to 50"},
      {marker + calib + out + " --blur -0.5", 2, "--blur goes from 0 to 50"},
      {marker + calib + out + " --gradient 1e308,0", 2, "--gradient: each part goes from -2 to 2"},
      {marker + calib + out + " --gradient 0,-2.5", 2, "--gradient: each part goes from -2 to 2"},
      {marker + calib + out + " --ink 0,0,300", 2, "levels go from 0 to 255"},
      {marker + calib + " --out " + fixture::scratchPath("frame.tiff"), 1, "unknown image type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const fixture::ToolRun run = fixture::runTool("quorvel_renderframe", c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    // The message is checked as well as the code, so a command line refused for some other reason
    // does not pass.
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
  }
}

}  // namespace

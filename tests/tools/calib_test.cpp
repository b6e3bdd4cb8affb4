/*
 * Runs quorvel_mkcalib as a separate program and judges it by the file it writes, its exit code
 * and what it prints. The written bytes are compared with a record built by hand as well as read
 * back through arParamLoad, so an error shared by the tool and the library's reader would still
 * show. The tests expect exit code 2 for bad arguments and 1 for a file that cannot be read. Each
 * test uses scratch names of its own, so none depends on another having run first.
 */
#include "run_tool.h"
#include "test_files.h"

#include <AR/param.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The record as the file format lays it out, built here without the library.
std::string bigEndianRecord(int w, int h, const double mat[12], const double dist[4]) {
  // Two 4-byte integers, twelve matrix doubles and four distortion doubles: 8 + 96 + 32 = 136
  // bytes, without padding.
  std::string out;
  auto put = [&out](const void* p, int n) {
    const auto* b = static_cast<const unsigned char*>(p);
    // Going from the last byte to the first turns a little-endian machine's number into
    // big-endian: 640 lies in memory as 80 02 00 00 and comes out as 00 00 02 80. The helper
    // relies on such a machine.
    for (int i = n - 1; i >= 0; --i) out += static_cast<char>(b[i]);
  };
  put(&w, 4);
  put(&h, 4);
  for (int i = 0; i < 12; ++i) put(&mat[i], 8);
  for (int i = 0; i < 4; ++i) put(&dist[i], 8);
  return out;
}

TEST(CalibrationWriter, WritesTheGivenIntrinsicsByteForByte) {
  const std::string path = fixture::scratchPath("camera_para.dat");
  const fixture::ToolRun run =
      fixture::runTool("quorvel_mkcalib",
                       "--size 640x480 --fx 752.5 --fy 749.25 --cx 321.75 --cy 237.5 --skew 0.125 "
                       "--dist 320.5,241,14.5,1.004 --out " +
                           path);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  // Row by row, with the skew as the second entry of the first row. The value 1.004 below has no
  // exact double, so the byte comparison also needs the tool to parse it to the nearest one.
  const double mat[12] = {752.5, 0.125, 321.75, 0, 0, 749.25, 237.5, 0, 0, 0, 1, 0};
  const double dist[4] = {320.5, 241, 14.5, 1.004};
  const std::string bytes = fixture::readFile(path);
  ASSERT_EQ(bytes.size(), 136u);
  EXPECT_EQ(bytes, bigEndianRecord(640, 480, mat, dist));

  ARParam param;
  ASSERT_EQ(arParamLoad(path.c_str(), 1, &param), 0);
  EXPECT_EQ(param.xsize, 640);
  EXPECT_EQ(param.ysize, 480);
  // Compared as raw bytes, so not even the last bit may differ, and a negative zero would count as
  // a difference.
  EXPECT_EQ(std::memcmp(param.mat, mat, sizeof mat), 0);
  EXPECT_EQ(std::memcmp(param.dist_factor, dist, sizeof dist), 0);

  // Saving what was loaded gives the same bytes again.
  const std::string again = fixture::scratchPath("again.dat");
  ASSERT_EQ(arParamSave(again.c_str(), 1, &param), 0);
  EXPECT_EQ(fixture::readFile(again), bytes);
}

TEST(CalibrationWriter, WithoutDistortionFactorsTheLensIsIdeal) {
  const std::string path = fixture::scratchPath("plain.dat");
  ASSERT_EQ(fixture::runTool("quorvel_mkcalib", "--size 320x240 --fx 400 --fy 401 --cx 160 --cy 119.5 --out " + path)
                .exitCode,
            0);
  ARParam param;
  ASSERT_EQ(arParamLoad(path.c_str(), 1, &param), 0);
  // The distortion centre falls back to the principal point. With factor 0 and scale 1 the
  // library's mapping then leaves every point where it is.
  EXPECT_EQ(param.dist_factor[0], 160);
  EXPECT_EQ(param.dist_factor[1], 119.5);
  EXPECT_EQ(param.dist_factor[2], 0);
  EXPECT_EQ(param.dist_factor[3], 1);
  EXPECT_EQ(param.mat[0][1], 0);
}

TEST(CalibrationWriter, PrintsAFileAndRefusesATruncatedOne) {
  const std::string path = fixture::scratchPath("printed.dat");
  ASSERT_EQ(fixture::runTool("quorvel_mkcalib", "--size 640x480 --fx 700 --fy 700 --cx 319.5 --cy 239.5 --out " + path)
                .exitCode,
            0);
  const fixture::ToolRun printed = fixture::runTool("quorvel_mkcalib", "--print " + path);
  EXPECT_EQ(printed.exitCode, 0);
  EXPECT_NE(printed.output.find("size  640 x 480"), std::string::npos) << printed.output;
  EXPECT_NE(printed.output.find("319.5"), std::string::npos) << printed.output;

  // One byte short of a full record, the smallest cut a reader could overlook.
  const std::string cut = fixture::writeFile("cut.dat", fixture::readFile(path).substr(0, 135));
  ARParam param;
  EXPECT_EQ(arParamLoad(cut.c_str(), 1, &param), -1);
  const fixture::ToolRun refused = fixture::runTool("quorvel_mkcalib", "--print " + cut);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("shorter than 136 bytes"), std::string::npos) << refused.output;
}

TEST(CalibrationWriter, BadIntrinsicsAreRefused) {
  const std::string out = " --out " + fixture::scratchPath("never.dat");
  const std::pair<std::string, const char*> cases[] = {
      {"--size 640 --fx 700 --fy 700 --cx 1 --cy 1", "expected WIDTHxHEIGHT"},
      {"--size 640x480 --fx wide --fy 700 --cx 1 --cy 1", "expected a number"},
      {"--size 640x480 --fx 0 --fy 700 --cx 1 --cy 1", "focal lengths must be positive"},
      {"--size 640x480 --fx 700 --fy 700 --cx 1", "--cy is required"},
      {"--size 640x480 --fx 700 --fy 700 --cx 1 --cy 1 --dist 1,2,3", "expected 4 comma-separated numbers"},
      {"--size 640x480 --fx 700 --fy 700 --cx 1 --cy 1 --dist 1,2,3,0", "scale S must be positive"},
  };
  // Each message is matched as well as the exit code, so that a case refused for some other reason
  // does not pass.
  for (const auto& [args, said] : cases) {
    SCOPED_TRACE(args);
    const fixture::ToolRun run = fixture::runTool("quorvel_mkcalib", args + out);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
  }
  // One look after the loop covers all the cases, since they share the output path.
  EXPECT_FALSE(std::filesystem::exists(fixture::scratchPath("never.dat")));
}

}  // namespace

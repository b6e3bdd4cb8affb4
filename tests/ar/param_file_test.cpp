// Camera parameter files: big-endian records read and written field by field.
#include <AR/param.h>

#include <gtest/gtest.h>

#include <cstring>

#include "test_camera.h"
#include "test_files.h"

namespace {

// Saves calibrations to temporary files, inspects the raw bytes and loads them back, so the byte
// layout and the round trip are checked separately. The sample calibration is the common starting
// point, and the later tests alter the saved bytes or the record count to find where loading stops
// succeeding.
ARParam sampleParam() { return artest::webcam640(); }

// Compares with exact equality, since storing a double as its eight bytes loses nothing and a
// tolerance would hide a damaged low byte.
void expectSame(const ARParam& a, const ARParam& b) {
  EXPECT_EQ(a.xsize, b.xsize);
  EXPECT_EQ(a.ysize, b.ysize);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(a.mat[r][c], b.mat[r][c]) << r << "," << c;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.dist_factor[i], b.dist_factor[i]) << i;
}

TEST(ParamFile, RecordIsBigEndianFieldByField) {
  artest::TempFile file("camera_para.dat");
  ARParam p = sampleParam();
  ASSERT_EQ(arParamSave(file.c_str(), 1, &p), 0);
  const auto bytes = file.bytes();
  // Two 4-byte integers, twelve matrix doubles and four distortion doubles: 8 + 96 + 32 = 136,
  // with no header or padding.
  ASSERT_EQ(bytes.size(), 136u);
  // xsize 640 = 0x280, ysize 480 = 0x1E0, then mat[0][0] = 700.95... = 0x4085E79D...
  const unsigned char head[] = {0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0xE0, 0x40, 0x85};
  EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
  // dist_factor[2] = 26.2 is the 15th double: bytes 8 + 14 * 8 = 120.
  const unsigned char f262[] = {0x40, 0x3A, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33};
  EXPECT_EQ(std::memcmp(bytes.data() + 120, f262, 8), 0);
}

TEST(ParamFile, SavedFileReadsBackIdenticallyAndRewritesSameBytes) {
  artest::TempFile file("camera_para.dat"), again("camera_para_again.dat");
  ARParam p = sampleParam();
  ASSERT_EQ(arParamSave(file.c_str(), 1, &p), 0);
  ARParam q{};
  ASSERT_EQ(arParamLoad(file.c_str(), 1, &q), 0);
  expectSame(p, q);
  // Writing the loaded copy again compares whole files, which also covers bit differences that ==
  // ignores, such as the sign of a zero.
  ASSERT_EQ(arParamSave(again.c_str(), 1, &q), 0);
  EXPECT_EQ(file.bytes(), again.bytes());
}

TEST(ParamFile, SeveralRecordsAndTrailingBytes) {
  artest::TempFile file("two_records.dat");
  ARParam a = sampleParam(), b = sampleParam();
  // The second record differs in an integer and a double, so swapped records or one record read
  // twice cannot pass.
  b.xsize = 320;
  b.mat[0][0] = 350.0;
  ASSERT_EQ(arParamSave(file.c_str(), 2, &a, &b), 0);
  auto bytes = file.bytes();
  ASSERT_EQ(bytes.size(), 272u);
  // The file is now 273 bytes; loading two records needs 272 and must ignore the extra one.
  bytes.push_back(0x55);
  file.write(bytes);

  ARParam ra{}, rb{};
  ASSERT_EQ(arParamLoad(file.c_str(), 2, &ra, &rb), 0);
  expectSame(a, ra);
  expectSame(b, rb);
}

TEST(ParamFile, LoadFailures) {
  artest::TempFile file("camera_para.dat");
  ARParam p = sampleParam();
  ASSERT_EQ(arParamSave(file.c_str(), 1, &p), 0);
  ARParam q{};
  EXPECT_EQ(arParamLoad(file.c_str(), 0, &q), -1);
  EXPECT_EQ(arParamLoad(file.c_str(), -3, &q), -1);

  // One whole record but two asked: the first stays filled, the result fails.
  ARParam first{}, second{};
  // The second record would need bytes 136 to 271, but the file ends at 136.
  EXPECT_EQ(arParamLoad(file.c_str(), 2, &first, &second), -1);
  expectSame(p, first);

  auto bytes = file.bytes();
  // With 135 bytes the last double is one byte short, so even a single record must be refused.
  bytes.pop_back();
  file.write(bytes);
  EXPECT_EQ(arParamLoad(file.c_str(), 1, &q), -1);

  artest::TempFile missing("missing.dat");
  EXPECT_EQ(arParamLoad(missing.c_str(), 1, &q), -1);
  EXPECT_EQ(arParamSave(file.c_str(), 0, &p), -1);
}

}  // namespace

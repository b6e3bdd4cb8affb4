// Pattern files: text layout, slot allocation and the orientation blocks.
#include <AR/ar.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.h"

namespace {

using Pattern = ARUint8[AR_PATT_SIZE_Y][AR_PATT_SIZE_X][3];

// A pattern without any rotational symmetry: every value is distinct per position.
void asymmetricPattern(Pattern& p) {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      p[y][x][0] = static_cast<ARUint8>(y * 16 + x);
      p[y][x][1] = static_cast<ARUint8>(255 - x * 3);
      p[y][x][2] = static_cast<ARUint8>((x * 7 + y * 13) % 256);
    }
}

// The 3072 integers of a pattern file, in file order.
std::vector<int> fileValues(const std::vector<unsigned char>& bytes) {
  std::vector<int> values;
  std::string text(bytes.begin(), bytes.end());
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    std::size_t used = 0;
    values.push_back(std::stoi(text.substr(i), &used));
    i += used;
  }
  return values;
}

int value(const std::vector<int>& v, int block, int plane, int y, int x) {
  return v[((block * 3 + plane) * 16 + y) * 16 + x];
}

// Frees whatever a test loaded, so slot numbering starts at 0 in every test.
class PattFile : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int i = 0; i < AR_PATT_NUM_MAX; ++i) arFreePatt(i);
  }
};

TEST_F(PattFile, WriterLayoutIsByteExact) {
  artest::TempFile file("patt.test");
  Pattern p;
  asymmetricPattern(p);
  ASSERT_EQ(arSavePattFromImage(p, file.c_str()), 0);
  const auto bytes = file.bytes();
  ASSERT_EQ(bytes.size(), 12484u);

  // Each row: 16 right-aligned 4-wide fields and a newline; a blank line ends a block.
  std::string text(bytes.begin(), bytes.end());
  std::string expectedFirst;
  char field[8];
  for (int x = 0; x < 16; ++x) {
    std::snprintf(field, sizeof field, "%4d", p[0][x][0]);
    expectedFirst += field;
  }
  EXPECT_EQ(text.substr(0, 65), expectedFirst + "\n");
  EXPECT_EQ(text.substr(48 * 65, 1), "\n");
  EXPECT_EQ(text.substr(48 * 65 + 1, 4), "  15");  // block 1 starts with the top-right value
}

TEST_F(PattFile, BlockHIsBlockZeroTurnedCounterClockwise) {
  artest::TempFile file("patt.test");
  Pattern p;
  asymmetricPattern(p);
  ASSERT_EQ(arSavePattFromImage(p, file.c_str()), 0);
  const auto v = fileValues(file.bytes());
  ASSERT_EQ(v.size(), 3072u);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        ASSERT_EQ(value(v, 0, c, y, x), p[y][x][c]);
        // A counter-clockwise quarter turn brings the right column to the top row.
        ASSERT_EQ(value(v, 1, c, y, x), p[x][15 - y][c]);
        ASSERT_EQ(value(v, 2, c, y, x), p[15 - y][15 - x][c]);
        ASSERT_EQ(value(v, 3, c, y, x), p[15 - x][y][c]);
      }
}

TEST_F(PattFile, SlotsAreFirstFreeAndFailuresTakeNone) {
  artest::TempFile good("patt.good"), shortFile("patt.short"), missing("patt.missing");
  Pattern p;
  asymmetricPattern(p);
  ASSERT_EQ(arSavePattFromImage(p, good.c_str()), 0);

  // 3071 integers, then text: one short of a pattern.
  auto bytes = good.bytes();
  std::string text(bytes.begin(), bytes.end());
  text = text.substr(0, text.rfind("  ")) + " end\n";
  shortFile.write(text);
  EXPECT_EQ(fileValues(good.bytes()).size(), 3072u);

  EXPECT_EQ(arLoadPatt(good.c_str()), 0);
  EXPECT_EQ(arLoadPatt(shortFile.c_str()), -1);
  EXPECT_EQ(arLoadPatt(missing.c_str()), -1);
  EXPECT_EQ(arLoadPatt(good.c_str()), 1);
  EXPECT_EQ(arFreePatt(0), 1);
  EXPECT_EQ(arFreePatt(0), -1);
  EXPECT_EQ(arLoadPatt(good.c_str()), 0);  // the freed slot is reused first
  EXPECT_EQ(arFreePatt(-1), -1);
  EXPECT_EQ(arFreePatt(AR_PATT_NUM_MAX), -1);
}

TEST_F(PattFile, FiftyFirstLoadFails) {
  artest::TempFile good("patt.good");
  Pattern p;
  asymmetricPattern(p);
  ASSERT_EQ(arSavePattFromImage(p, good.c_str()), 0);
  for (int i = 0; i < AR_PATT_NUM_MAX; ++i) ASSERT_EQ(arLoadPatt(good.c_str()), i);
  EXPECT_EQ(arLoadPatt(good.c_str()), -1);
  EXPECT_EQ(arFreePatt(17), 1);
  EXPECT_EQ(arLoadPatt(good.c_str()), 17);
}

TEST_F(PattFile, ReaderNeedsOnlyWhitespaceSeparatedIntegers) {
  // One integer per line, CRLF endings, and extra text after the 3072nd value.
  artest::TempFile file("patt.loose");
  std::string text;
  for (int i = 0; i < 3072; ++i) text += std::to_string(i % 256) + "\r\n";
  text += "trailing words 1 2 3\n";
  file.write(text);
  EXPECT_EQ(arLoadPatt(file.c_str()), 0);

  // Values a little outside 0..255 still load; absurd ones make the file unreadable.
  artest::TempFile odd("patt.odd"), absurd("patt.absurd");
  std::string a = "-3 300", b = "-3 30000";
  for (int i = 2; i < 3072; ++i) {
    a += " 7";
    b += " 7";
  }
  odd.write(a);
  absurd.write(b);
  EXPECT_EQ(arLoadPatt(odd.c_str()), 1);
  EXPECT_EQ(arLoadPatt(absurd.c_str()), -1);
}

}  // namespace

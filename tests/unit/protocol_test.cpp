#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "link/protocol.h"

namespace {

// A refusal becomes an empty string, so a test that expects a line fails on it.
std::string camLine(const CameraPose& pose) {
  char buffer[camLineCapacity];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  int length = formatCamLine(buffer, sizeof buffer, pose);
  // The length returned is the line written: its NUL is right behind it.
  if (length > 0) {
    EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(length));
  }
  return length > 0 ? std::string(buffer, length) : std::string();
}

// The second and third position values change places on the line and the former second is negated:
// 0, 0, -30 becomes 0, -30, -0. Negating a positive zero gives a negative one, whose sign is
// printed.
TEST(CamLine, FixedPoseWithoutMarkerKeepsTheSignOfTheNegatedZero) {
  const CameraPose fixed{0, 0, -30, 0, -45, 0};
  EXPECT_EQ(camLine(fixed), "cam 0.000000 -30.000000 -0.000000 0.000000 -45.000000 0.000000\r\n");
}

// 500 * scale is 23.888889 and moves to second place; 200 * scale is 9.555556 and comes third with
// its sign turned. The angles keep their order.
TEST(CamLine, ReordersPositionAndRoundsToMillionths) {
  const double scale = 0.047777777777777774;
  const CameraPose pose{scale * 100, scale * 200, scale * 500, -61.352110, -53.239449, -72.811266};
  EXPECT_EQ(camLine(pose), "cam 4.777778 23.888889 -9.555556 -61.352110 -53.239449 -72.811266\r\n");
}

// -0.0000004 rounds to zero yet keeps its minus. How 0.0000005 rounds depends on its nearest
// double, so the expected line comes from snprintf instead of being written out.
TEST(CamLine, TinyNegativeValuesPrintAsNegativeZeroAsPrintfDoes) {
  const CameraPose pose{-0.0000004, 0.0000004, 1e-9, -0.0, 0.0000005, 12.3456785};
  std::string line = camLine(pose);
  char expected[200];
  std::snprintf(expected, sizeof expected, "cam %f %f %f %f %f %f\r\n", -0.0000004, 1e-9, -0.0000004, -0.0, 0.0000005,
                12.3456785);
  EXPECT_EQ(line, expected);
}

TEST(CamLine, IgnoresACommaDecimalLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because the next setlocale call may overwrite the string that the query returned.
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the locale should really use a comma";
  std::string line = camLine(CameraPose{1.5, -2.25, 3.125, 10.5, -20.75, 0.5});
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(line, "cam 1.500000 3.125000 2.250000 10.500000 -20.750000 0.500000\r\n");
}

TEST(CamLine, RefusesALineLongerThanItsBufferAndFitsAnyPoseInTheLongestOne) {
  // 1e300 has 301 digits before the point, so the six values take more than 1800 characters.
  const CameraPose absurd{1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
  char small[camLineCapacity];
  small[0] = 'x';
  EXPECT_EQ(formatCamLine(small, sizeof small, absurd), 0);
  EXPECT_EQ(small[0], 'x') << "nothing may be written when the line does not fit";

  static char longest[camLineLongest];
  int length = formatCamLine(longest, sizeof longest, absurd);
  ASSERT_GT(length, 0);
  std::string line(longest, length);
  EXPECT_EQ(line.substr(0, 5), "cam 1");
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 6);
}

// The first row makes 127 characters: "cam" and six spaces are 9, the large values 31 + 30 + 31
// (the negated one loses its minus), the zeros 3 * 8, CR LF 2. With its NUL that fills the buffer;
// the minus of -0.0 in the next row is one character too many.
TEST(CamLine, AbsurdPosesMakeNoLineAtAll) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 1e22 is exact in a double: 23 digits, a point and six decimals.
  const double big = 1e22;
  struct Case {
    const char* what;
    CameraPose pose;
    int length;  // 0: refused
  } cases[] = {
      {"127 characters with CR LF: the longest that fits", {-big, -big, -big, 0, 0, 0}, 127},
      {"128 characters: one too many", {-big, -big, -big, 0, 0, -0.0}, 0},
      {"NaN", {0, nan, 0, 0, 0, 0}, 0},
      {"NaN with the sign bit", {0, 0, 0, -nan, 0, 0}, 0},
      {"+inf", {inf, 0, 0, 0, 0, 0}, 0},
      {"-inf in an angle", {0, 0, 0, 0, 0, -inf}, 0},
      {"the largest finite values", {std::numeric_limits<double>::max(), 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char buffer[camLineCapacity];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_EQ(formatCamLine(buffer, sizeof buffer, c.pose), c.length);
    if (c.length == 0) {
      EXPECT_EQ(buffer[0], 'x') << "nothing may be written";
    } else {
      EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(c.length));
    }
  }
  // Not a number is refused even where any length would fit.
  static char longest[camLineLongest];
  EXPECT_EQ(formatCamLine(longest, sizeof longest, CameraPose{nan, 0, 0, 0, 0, 0}), 0);
}

// The first three numbers are signed: 4294967295 cast to int prints as -1. The last row is the
// longest line, with three numbers of 11 characters: 44 in all, before the NUL. The lowest int is
// written as a subtraction because 2147483648 does not fit an int.
TEST(AnimLine, WritesSignedValuesAndTheYoyoFlag) {
  struct Case {
    int min, max, step;
    unsigned yoyo;
    const char* line;
  } cases[] = {
      {0, 0, 0, 0, "anim 0 0 0 0\r\n"},
      {-1, -1, 1, 1, "anim -1 -1 1 1\r\n"},
      {static_cast<int>(4294967295u), 30, -5, 0, "anim -1 30 -5 0\r\n"},
      {-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, 1, "anim -2147483648 -2147483648 -2147483648 1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char buffer[animLineCapacity];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    int length = formatAnimLine(buffer, c.min, c.max, c.step, c.yoyo);
    EXPECT_EQ(std::string(buffer, length), c.line);
    EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(length));
    EXPECT_LT(static_cast<std::size_t>(length), animLineCapacity) << "the line and its NUL must fit the buffer";
  }
}

}  // namespace

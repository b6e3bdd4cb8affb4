#include <gtest/gtest.h>

#include <string>

#include "lifecycle/command_line.h"

namespace {

struct CommandLineCase {
  const char* text;
  const char* problem;  // null: accepted
  int port;
  int colourKey;
};

constexpr const char notCalledByScript[] = "This program is called by Quorvel.py";
constexpr const char badPort[] = "illegal TCP port number";
constexpr const char badKey[] = "illegal color key";

const CommandLineCase cases[] = {
    {"5000 ff00ff", nullptr, 5000, 0xFF00FF},
    {"65535 FFFFFF", nullptr, 65535, 0xFFFFFF},
    {"1 0", nullptr, 1, 0},
    {"5000 0x00ff00", nullptr, 5000, 0x00FF00},
    {"5000 ff00ff and further text", nullptr, 5000, 0xFF00FF},
    {"  5000\tff", nullptr, 5000, 0xFF},
    {"5000", notCalledByScript, 0, 0},
    {"", notCalledByScript, 0, 0},
    {"abc ff", notCalledByScript, 0, 0},
    {"5000 zz", notCalledByScript, 0, 0},
    {"0 ff", badPort, 0, 0},
    {"-1 ff", badPort, 0, 0},
    {"65536 ff", badPort, 0, 0},
    // Ports too long for an int: taken modulo 2^32 they would be 5000.
    {"4294972296 ff", badPort, 0, 0},
    {"-4294962296 ff", badPort, 0, 0},
    {"99999999999999999999999 ff", badPort, 0, 0},
    {"5000 1000000", badKey, 0, 0},
    {"5000 80000000", badKey, 0, 0},
    {"5000 -1", badKey, 0, 0},
    // The port is judged before the key.
    {"0 1000000", badPort, 0, 0},
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ScansPortAndColourKey) {
  const CommandLineCase& c = GetParam();
  int port = -7, key = -7;
  const char* problem = checkCommandLine(c.text, &port, &key);
  if (!c.problem) {
    ASSERT_EQ(problem, nullptr) << problem;
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(key, c.colourKey);
  } else {
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem, c.problem);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(cases), [](const auto& info) {
  return "case" + std::to_string(info.index);
});

}  // namespace

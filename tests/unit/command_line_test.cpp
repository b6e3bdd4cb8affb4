/*
 * Runs checkCommandLine over a table of command lines and checks either the port and colour key it
 * reads or the refusal it returns. Each row becomes a test of its own. A row with a null problem
 * expects success and has both numbers compared; any other row expects exactly that text and both
 * outputs untouched, so its own port and key are never looked at.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lifecycle/command_line.h"

namespace {

struct CommandLineCase {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  const char* text;
  const char* problem;  // null: accepted
  int port;
  int colourKey;
};

// What a failing case's report shows of it.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Given when the two words cannot be scanned as a decimal and a hex number; the other two texts
// are for numbers that were scanned but lie out of range.
constexpr const char notCalledByScript[] = "This program is called by Quorvel.py";
constexpr const char badPort[] = "illegal TCP port number";
constexpr const char badKey[] = "illegal color key";

// Ports run from 1 to 65535 and keys from 0 to FFFFFF. The wrapping rows are chosen to land in
// range if cut to 32 bits: 4294972296 is 2^32 + 5000, -4294967295 would become 1, and 100000000ff
// would become ff.
const CommandLineCase cases[] = {
    {"PortAndKey", "5000 ff00ff", nullptr, 5000, 0xFF00FF},
    {"HighestPortAndKey", "65535 FFFFFF", nullptr, 65535, 0xFFFFFF},
    {"LowestPortAndKey", "1 0", nullptr, 1, 0},
    {"KeyWithHexPrefix", "5000 0x00ff00", nullptr, 5000, 0x00FF00},
    {"WordsAfterTheKeyIgnored", "5000 ff00ff and further text", nullptr, 5000, 0xFF00FF},
    {"LeadingBlanksAndTab", "  5000\tff", nullptr, 5000, 0xFF},
    {"KeyMissing", "5000", notCalledByScript, 0, 0},
    {"Empty", "", notCalledByScript, 0, 0},
    {"PortNotANumber", "abc ff", notCalledByScript, 0, 0},
    {"KeyNotHex", "5000 zz", notCalledByScript, 0, 0},
    {"PortZero", "0 ff", badPort, 0, 0},
    {"PortNegative", "-1 ff", badPort, 0, 0},
    {"PortAboveRange", "65536 ff", badPort, 0, 0},
    // Ports too long for an int: taken modulo 2^32 they would be 5000.
    {"PortThatWrapsTo5000", "4294972296 ff", badPort, 0, 0},
    {"NegativePortThatWrapsTo5000", "-4294962296 ff", badPort, 0, 0},
    {"PortLongerThanAnyInteger", "99999999999999999999999 ff", badPort, 0, 0},
    {"KeyAboveRange", "5000 1000000", badKey, 0, 0},
    {"KeyWithHighBit", "5000 80000000", badKey, 0, 0},
    {"KeyNegative", "5000 -1", badKey, 0, 0},
    {"PortJudgedBeforeKey", "0 1000000", badPort, 0, 0},
    // Beyond 32 bits nothing wraps back into range, whatever the host's long.
    {"PortWrapsPast32Bits", "4294972296 ff", badPort, 0, 0},
    {"NegativePortWrapsPast32Bits", "-4294967295 ff", badPort, 0, 0},
    {"PortBeyond64Bits", "99999999999999999999 ff", badPort, 0, 0},
    {"KeyWrapsPast32Bits", "5000 100000000ff", badKey, 0, 0},
    {"NegativeKeyWrapsPast32Bits", "5000 -ffffffff", badKey, 0, 0},
    {"KeyBeyond64Bits", "5000 ffffffffffffffffffff", badKey, 0, 0},
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ScansPortAndColourKey) {
  const CommandLineCase& c = GetParam();
  // Start-up hands in AppState's colour key, so a refused line must leave both alone.
  constexpr int untouched = -7;
  // -7 lies outside both ranges, so no accepted value can be mistaken for it.
  int port = untouched, key = untouched;
  const char* problem = checkCommandLine(c.text, &port, &key);
  if (!c.problem) {
    ASSERT_EQ(problem, nullptr) << problem;
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(key, c.colourKey);
  } else {
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem, c.problem);
    EXPECT_EQ(port, untouched);
    EXPECT_EQ(key, untouched);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

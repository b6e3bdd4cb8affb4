// wsprintfA: the tool's own formats, the Windows subset's rules, and the 1024 limit.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "quorvel/posix/windef.h"
#include "quorvel/posix/wsprintf.h"

namespace {

// Checks wsprintfA twice: a table of calls is compared with the exact text and count each should
// give, and output that is too long is checked around the 1024-byte limit. A table row cannot
// store arguments of differing types, so it stores a function that makes the whole call into a
// buffer handed to it. Buffers are filled with 'X' beforehand, which makes a missing NUL or a
// write past the limit visible.
struct FormatCase {
  // Its length is also the count the call must return.
  const char* expected;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  int (*run)(char* buffer);
};

// The variable part is the format followed by its arguments. Each row expands to a real variadic
// call, so every argument is passed with the type written in the row.
#define ROW(expected, ...)                                                \
  FormatCase {                                                            \
    expected, [](char* buffer) { return wsprintfA(buffer, __VA_ARGS__); } \
  }

// A width counts the sign and the 0x prefix: -42 under "%05d" is "-0042", and 255 under "%#06x" is
// "0x00ff". With h, 70000 loses 65536 and prints as 4464. As "%f" takes no argument, the 7 in its
// row goes to "%d".
const FormatCase formatCases[] = {
    // What the tool formats.
    ROW("connect() error: 10061", "%s error: %d", "connect()", 10061),
    ROW(".\\Quorvel.ini [MARKER] 'width' not found", "%s [%s] '%s' %s", ".\\Quorvel.ini", "MARKER", "width",
        "not found"),
    ROW(".\\Quorvel.ini not found", "%s %s", ".\\Quorvel.ini", "not found"),
    ROW("can not load marker pattern <Data/patt.quorvel>", "can not load marker pattern <%s>", "Data/patt.quorvel"),
    ROW("80004002 @ 472", "%08lx @ %d", static_cast<LONG>(0x80004002), 472),
    ROW("00000002 @ 422", "%08lx @ %d", static_cast<LONG>(2), 422),
    // Integers.
    ROW("-42", "%d", -42),
    ROW("-2147483648", "%i", INT_MIN),
    ROW("4294967295", "%u", -1),
    ROW("ff BEEF", "%x %X", 255, 0xBEEF),
    ROW("ffffffff", "%lx", static_cast<LONG>(-1)),  // a Windows long has 32 bits
    ROW("0xff 0XFF 0", "%#x %#X %#x", 255, 255, 0),
    ROW("   42|42   |-0042|0x00ff", "%5d|%-5d|%05d|%#06x", 42, 42, -42, 255),
    ROW("007|     007|-007", "%.3d|%8.3d|%.3d", 7, 7, -7),
    ROW("4464 65535 ffff", "%hd %hu %hx", 70000, -1, -1),  // h keeps 16 bits
    ROW("-9000000000 123456789abcdef0", "%I64d %I64x", -9000000000LL, 0x123456789abcdef0ULL),
    ROW("0000000000001234", "%p", reinterpret_cast<void*>(0x1234)),
    // Characters and strings, narrow and wide.
    ROW("ok", "%c%c", 'o', 'k'),
    ROW("abc|ab    |    ab", "%.3s|%-6s|%6s", "abcdef", "ab", "ab"),
    ROW("(null) (null)", "%s %S", static_cast<const char*>(nullptr), static_cast<const wchar_t*>(nullptr)),
    ROW("wide wide narrow W n", "%S %ls %hs %C %hc", L"wide", L"wide", "narrow", L'W', 'n'),
    ROW("caf? x", "%S %lc", L"caf\u20ac", L'x'),  // no ANSI form for the euro sign here
    // What wsprintf lacks: the type letter is copied and takes no argument.
    ROW("100%", "100%%"),
    ROW("f|7", "%f|%d", 7),
    ROW("abc", "abc%"),
};

TEST(Wsprintf, FormatsTheWindowsSubset) {
  for (const FormatCase& c : formatCases) {
    // Larger than the 1024 bytes wsprintfA may fill.
    char buffer[1100];
    std::memset(buffer, 'X', sizeof buffer);
    const int count = c.run(buffer);
    EXPECT_STREQ(buffer, c.expected);
    // The count leaves out the closing NUL.
    EXPECT_EQ(count, static_cast<int>(std::strlen(c.expected))) << c.expected;
  }
}

TEST(Wsprintf, StopsAt1024CharactersWithTheNul) {
  const std::string longText(2000, 'a');
  struct LimitCase {
    const char* what;
    std::string format;
    const char* argument;
  };
  // One row runs into the limit while copying an argument, the other in the format's literal text,
  // before its "%s" is reached.
  const LimitCase cases[] = {
      {"a long argument", "<%s>", longText.c_str()},
      {"a long format", longText + "%s", "tail"},
  };
  for (const LimitCase& c : cases) {
    char buffer[1100];
    std::memset(buffer, 'X', sizeof buffer);
    const int count = wsprintfA(buffer, c.format.c_str(), c.argument);
    // 1023 characters and the NUL at index 1023 make up the 1024 bytes. For "<%s>" that is the '<'
    // and 1022 of the 2000 letters, and the '>' is lost.
    EXPECT_EQ(count, 1023) << c.what;
    EXPECT_EQ(buffer[1023], '\0') << c.what;
    EXPECT_EQ(buffer[1024], 'X') << c.what << ": wrote past the limit";
    EXPECT_EQ(std::strlen(buffer), 1023u) << c.what;
  }
}

}  // namespace

// GetPrivateProfileStringA against Windows' rules: values, defaults, lists, truncation,
// parsing, and where a file name points.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "quorvel/posix/winbase.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory that is also the current directory while a test runs, with the
// Windows directory pointed at a second one.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorvel-profile-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "windows");
    fs::create_directories(root_ / "cwd" / "sub");
    previous_ = fs::current_path();
    fs::current_path(root_ / "cwd");
    setenv("QUORVEL_WINDIR", (root_ / "windows").c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(previous_);
    unsetenv("QUORVEL_WINDIR");
    fs::remove_all(root_);
  }

  // Writes a file relative to the scratch directory and returns its absolute path.
  std::string write(const std::string& relative, const std::string& content) {
    const fs::path path = root_ / relative;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  fs::path root_;
  fs::path previous_;
};

// Every buffer starts full of 'X', so the tests see exactly which bytes a call wrote.
struct Result {
  std::string bytes;  // the first `size` bytes, plus the one after them
  DWORD returned;
};

Result call(LPCSTR section, LPCSTR key, LPCSTR defaultValue, DWORD size, const std::string& file) {
  char buffer[600];
  std::memset(buffer, 'X', sizeof buffer);
  const DWORD returned = GetPrivateProfileStringA(section, key, defaultValue, buffer, size, file.c_str());
  return {std::string(buffer, size + 1), returned};
}

std::string value(LPCSTR section, LPCSTR key, LPCSTR defaultValue, const std::string& file) {
  const Result r = call(section, key, defaultValue, 500, file);
  const std::string text = r.bytes.c_str();
  EXPECT_EQ(r.returned, text.size()) << section << "/" << (key ? key : "(null)");
  return text;
}

constexpr const char* rulesFile =
    "orphan=before any section\r\n"
    "[section1]\r\n"
    "name1=val1\r\n"
    "  name2   =   val2   \r\n"
    "name4=\"quoted\"\r\n"
    "name5='single'\r\n"
    "name6=\"mixed'\r\n"
    "name7=''double''\r\n"
    "name8=\" x\"\r\n"
    "name9=\"\r\n"
    "pepsi=diet   ;gag\r\n"
    "#hash=yes\r\n"
    ";comment=no\r\n"
    "   ; indented=no\r\n"
    "novalue\r\n"
    "empty=\r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    "[ Section2 ] trailing text\r\n"
    "key=two\r\n"
    "[odd=3\r\n"
    "[section1]\r\n"
    "only=in the second copy\r\n";

TEST_F(ProfileTest, LooksUpValuesByWindowsRules) {
  const std::string file = write("cwd/rules.ini", rulesFile);
  struct Row {
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
  };
  const Row rows[] = {
      {"section1", "name1", "def", "val1"},
      {"SECTION1", "NaMe1", "def", "val1"},        // names match without regard to case
      {"  section1 ", " name1  ", "def", "val1"},  // the caller's names are trimmed too
      {"section1", "name2", "def", "val2"},        // blanks around key and value go
      {"section1", "name4", "def", "quoted"},
      {"section1", "name5", "def", "single"},
      {"section1", "name6", "def", "\"mixed'"},     // mismatched quotes stay
      {"section1", "name7", "def", "'double'"},     // one pair only
      {"section1", "name8", "def", " x"},           // blanks inside the quotes stay
      {"section1", "name9", "def", "\""},           // a lone quote is no pair
      {"section1", "pepsi", "def", "diet   ;gag"},  // no inline comments
      {"section1", "#hash", "def", "yes"},          // '#' starts no comment
      {"section1", ";comment", "def", "def"},
      {"section1", "; indented", "def", "def"},
      {"section1", "novalue", "def", "def"},  // a line without '=' has no value
      {"section1", "empty", "def", ""},       // an empty value is still found
      {"section1", "dup", "def", "first"},    // the first key wins
      {"section1", "only", "def", "def"},     // only the first [section1] is searched
      {"section2", "key", "def", "two"},      // the header's name is trimmed
      {"section2", "[odd", "def", "3"},       // '[' without ']' is a key line
      {"", "orphan", "def", "def"},           // "" never names the lines before [..]
      {"section1", "", "def", "def"},
      {"section1", "missing", "default", "default"},
      {"missing", "name1", "default", "default"},
      {"section1", "missing", "default  ", "default"},  // trailing blanks of the default go
      {"section1", "missing", "  one two  ", "  one two"},
      {"section1", "missing", nullptr, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(value(row.section, row.key, row.defaultValue, file), row.expected)
        << "[" << row.section << "] " << row.key;
  }
}

TEST_F(ProfileTest, ListsSectionAndKeyNames) {
  const std::string file = write("cwd/lists.ini",
                                 "[section1]\nname1=v\nname2=\nname3\n;name5=c\nname4=a\n"
                                 "[section2]\n[section1]\nlater=x\n");
  const Result sections = call(nullptr, "ignored", "ignored", 40, file);
  EXPECT_EQ(sections.returned, 27u);
  EXPECT_EQ(sections.bytes.substr(0, 28), std::string("section1\0section2\0section1\0\0", 28));

  const Result keys = call("SECTION1", nullptr, "ignored", 40, file);
  EXPECT_EQ(keys.returned, 18u);
  EXPECT_EQ(keys.bytes.substr(0, 19), std::string("name1\0name2\0name4\0\0", 19));

  // A key list of a section that is not there gives the default, as a single string.
  const Result absent = call("nowhere", nullptr, "dflt", 40, file);
  EXPECT_EQ(absent.returned, 4u);
  EXPECT_EQ(absent.bytes.substr(0, 5), std::string("dflt\0", 5));
}

TEST_F(ProfileTest, CutsValuesAndListsToTheBuffer) {
  const std::string file = write("cwd/cut.ini", "[section1]\nkey=val1\n[section2]\n");
  struct Row {
    const char* what;
    const char* section;
    const char* key;
    DWORD size;
    std::string bytes;  // `size` bytes written, then the untouched 'X'
    DWORD returned;
  };
  const std::string untouched = "X";
  const Row rows[] = {
      {"value, size 0", "section1", "key", 0, untouched, 0},
      {"value, size 1", "section1", "key", 1, std::string("\0X", 2), 0},
      {"value, size = length", "section1", "key", 4, std::string("val\0X", 5), 3},
      {"value, size = length + 1", "section1", "key", 5, std::string("val1\0X", 6), 4},
      {"default, cut", "section1", "nokey", 3, std::string("de\0X", 4), 2},
      // The section list "section1\0section2\0" has 18 characters and needs 20 to be whole.
      {"list, total + 2", nullptr, nullptr, 20, std::string("section1\0section2\0\0XX", 21), 18},
      {"list, total + 1", nullptr, nullptr, 19, std::string("section1\0section2\0\0X", 20), 17},
      {"list, total", nullptr, nullptr, 18, std::string("section1\0section\0\0X", 19), 16},
      {"list, 16", nullptr, nullptr, 16, std::string("section1\0secti\0\0X", 17), 14},
      {"list, 2", nullptr, nullptr, 2, std::string("\0\0X", 3), 0},
      {"list, 1", nullptr, nullptr, 1, std::string("\0X", 2), 0},
      {"list, 0", nullptr, nullptr, 0, untouched, 0},
  };
  for (const Row& row : rows) {
    const Result r = call(row.section, row.key, "def", row.size, file);
    EXPECT_EQ(r.returned, row.returned) << row.what;
    EXPECT_EQ(r.bytes, row.bytes) << row.what;
  }
}

TEST_F(ProfileTest, ReadsTheToolsLongValuesUpToItsBuffers) {
  const std::string longName(300, 'p');
  const std::string longWidth(100, '8');
  const std::string file = write("cwd/Quorvel.ini", "[MARKER]\nname=" + longName + "\nwidth=" + longWidth + "\n");
  char path[260];
  EXPECT_EQ(GetPrivateProfileStringA("MARKER", "name", nullptr, path, sizeof path, ".\\Quorvel.ini"), 259u);
  EXPECT_EQ(std::string(path), longName.substr(0, 259));
  char width[64];
  EXPECT_EQ(GetPrivateProfileStringA("MARKER", "width", nullptr, width, sizeof width, ".\\Quorvel.ini"), 63u);
  EXPECT_EQ(std::string(width), longWidth.substr(0, 63));

  // No limit of its own: a value far past any Windows 9x limit arrives whole.
  const std::string huge(100000, 'h');
  write("cwd/Quorvel.ini", "[MARKER]\nname=" + huge + "\n");
  std::string buffer(huge.size() + 10, 'X');
  EXPECT_EQ(GetPrivateProfileStringA("MARKER", "name", nullptr, buffer.data(), buffer.size(), ".\\Quorvel.ini"),
            huge.size());
  EXPECT_EQ(buffer.c_str(), huge);
}

TEST_F(ProfileTest, AcceptsEveryLineEndAndAByteOrderMark) {
  struct Row {
    const char* what;
    std::string content;
  };
  const Row rows[] = {
      {"CR LF", "[s]\r\nk=v\r\nnext=n\r\n"},
      {"LF", "[s]\nk=v\nnext=n"},
      {"CR alone", "[s]\rk=v\rnext=n\r"},
      {"UTF-8 mark", "\xEF\xBB\xBF[s]\nk=v\nnext=n\n"},
  };
  for (const Row& row : rows) {
    const std::string file = write("cwd/ends.ini", row.content);
    EXPECT_EQ(value("s", "k", "def", file), "v") << row.what;
    EXPECT_EQ(value("s", "next", "def", file), "n") << row.what;
  }
}

// UTF-16 as a string of bytes, with the mark first.
std::string utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST_F(ProfileTest, ReadsUnicodeFilesInTheAnsiCodePage) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    const std::string file = write(
        "cwd/unicode.ini", utf16(u"[S\u00e9ction]\r\nk=v\r\neuro=\u20ac 5\r\nfar=\u4e2d\U0001F600\r\n", bigEndian));
    EXPECT_EQ(value("s\xe9"
                    "ction",
                    "k", "def", file),
              "v");
    EXPECT_EQ(value("s\xe9"
                    "ction",
                    "euro", "def", file),
              "\x80 5");
    // Characters the code page lacks, a surrogate pair's halves too, become '?'.
    EXPECT_EQ(value("s\xe9"
                    "ction",
                    "far", "def", file),
              "???");
  }
  // Without the mark the bytes are ANSI, zeros and all.
  const std::string file = write("cwd/plain.ini", std::string("[s]\r\nk=v\r\n\0", 9));
  EXPECT_EQ(value("s", "k", "def", file), "v");
}

TEST_F(ProfileTest, ResolvesFileNamesAsWindowsDoes) {
  write("windows/x.ini", "[s]\nk=windows\n");
  write("cwd/x.ini", "[s]\nk=current\n");
  write("cwd/sub/x.ini", "[s]\nk=sub\n");
  const std::string absolute = (root_ / "cwd" / "sub" / "x.ini").string();
  struct Row {
    std::string file;
    const char* expected;
  };
  const Row rows[] = {
      {"x.ini", "windows"},  // a bare name is never looked for in the current directory
      {".\\x.ini", "current"}, {"./x.ini", "current"},
      {"sub\\x.ini", "sub"},   {"nothere\\..\\x.ini", "current"},  // folded by name, like GetFullPathName
      {absolute, "sub"},       {"", "def"},
  };
  for (const Row& row : rows) EXPECT_EQ(value("s", "k", "def", row.file), row.expected) << row.file;

  unsetenv("QUORVEL_WINDIR");
  EXPECT_EQ(value("s", "k", "def", "x.ini"), "def") << "no Windows directory configured";
}

TEST_F(ProfileTest, MissingFileGivesTheDefaultAndFileNotFound) {
  SetLastError(0);
  EXPECT_EQ(value("s", "k", "fallback", ".\\absent.ini"), "fallback");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The section list of a missing file is a single NUL: the byte after it is not written.
  const Result sections = call(nullptr, nullptr, nullptr, 64, ".\\absent.ini");
  EXPECT_EQ(sections.returned, 0u);
  EXPECT_EQ(sections.bytes.substr(0, 2), std::string("\0X", 2));

  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "dflt", nullptr, 10, ".\\absent.ini"), 0u) << "no buffer";
}

TEST_F(ProfileTest, ReadsTheFileAgainOnEveryCall) {
  const std::string file = write("cwd/live.ini", "[s]\nk=old\n");
  EXPECT_EQ(value("s", "k", "def", file), "old");
  write("cwd/live.ini", "[s]\nk=new\n");
  EXPECT_EQ(value("s", "k", "def", file), "new");
}

}  // namespace

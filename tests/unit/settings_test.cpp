/*
 * Checks how the text of Quorvel.ini becomes values in the global appState.settings and one anim
 * line on the link. The fixture tests write an ini file into the working directory, call
 * readSettings(), then look at the settings, the message boxes shown and the bytes the peer
 * received. The plain tests further down call the value parsers directly with a text and its
 * length, and need neither file nor link. The two levels differ in what they accept: blanks around
 * a value are dropped on the way through readSettings(), while thresholdValue() and videoValue()
 * refuse them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "loopback_peer.h"
#include "settings/settings.h"
#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in a directory of its own, as the tool runs in Poser's, with the
// link connected to a real peer that records the anim line.
class Settings : public ToolTest {
 protected:
  // The base fixture comes first, then the directory, then the link. The peer already listens from
  // its constructor, so openLink() can connect before accept() is called on the same thread.
  void SetUp() override {
    ToolTest::SetUp();
    previous_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("quorvel-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier run with the same process id and test name would otherwise
    // bring its old ini file along.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // readSettings() takes no path and looks for .\Quorvel.ini, so the working directory of the
    // whole process has to change.
    fs::current_path(dir_);
    ASSERT_TRUE(openLink(0x7F000001, peer_.port()));
    ASSERT_TRUE(peer_.accept());
  }
  void TearDown() override {
    closeLink();
    // Step out before deleting: with the working directory gone, current_path() in the next test's
    // SetUp() would fail.
    fs::current_path(previous_);
    fs::remove_all(dir_);
    ToolTest::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // readSettings() opens the file. Each call replaces the previous content.
  void writeSettings(const std::string& text) { std::ofstream(dir_ / "Quorvel.ini", std::ios::binary) << text; }

  // gtest builds a new fixture object for each test, so each has its own port and sees only its
  // own bytes.
  LoopbackPeer peer_;
  fs::path dir_, previous_;
};

TEST_F(Settings, ReadsMarkerAndSendsTheAnimLine) {
  writeSettings("[MARKER]\nname = Data/patt.q \nwidth= 80mm\n[ANIMATION]\nmin=Current\nmax=30\nstep=2\nyoyo=ON\n");
  // Set to the opposite of the expected result, so the 0 below can only come from readSettings().
  appState.settings.videoTracked = 1;
  ASSERT_EQ(readSettings(), 1);
  EXPECT_STREQ(appState.settings.patternPath, "Data/patt.q");
  EXPECT_EQ(appState.settings.markerWidth, 80.0);
  EXPECT_EQ(appState.settings.threshold, defaultThreshold) << "no threshold key: the level it always was";
  EXPECT_EQ(appState.settings.videoTracked, 0) << "no [DISPLAY]: the camera's latest frame, as always";
  // In the order min, max, step, yoyo: Current becomes -1 and ON becomes 1. Comparing all received
  // bytes also shows that nothing else was sent.
  EXPECT_EQ(peer_.receiveAll(), "anim -1 30 2 1\r\n");
  EXPECT_TRUE(boxes().empty());
}

// Section, key and value each differ in case from the usual spelling. The blank after Tracked must
// be gone before videoValue() sees it, as that function refuses "tracked ".
TEST_F(Settings, DisplayVideoTrackedIsRead) {
  appState.settings.videoTracked = 0;
  writeSettings("[MARKER]\nname=p\nwidth=80\n[display]\nVideo = Tracked \n");
  ASSERT_EQ(readSettings(), 1);
  EXPECT_EQ(appState.settings.videoTracked, 1);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Settings, OnlyTheMarkerSectionGivesZeroAnimation) {
  writeSettings("[marker]\nNAME=\"patt.q\"\nWidth=0.5\n");
  ASSERT_EQ(readSettings(), 1);
  EXPECT_STREQ(appState.settings.patternPath, "patt.q");
  EXPECT_EQ(appState.settings.markerWidth, 0.5);
  EXPECT_EQ(peer_.receiveAll(), "anim 0 0 0 0\r\n");
}

// Each case stops at its first fault, so exactly one box is expected. For the width, zero,
// negative, non-finite and huge numbers are all illegal; 1e101 is refused here, while 1e62 passes
// in the buffer test below.
TEST_F(Settings, FailuresShowOneBoxAndSendNothing) {
  struct Case {
    const char* file;  // null: no file at all
    const char* box;
  } cases[] = {
      {nullptr, "[Quorvel] .\\Quorvel.ini not found"},
      {"", "[Quorvel] .\\Quorvel.ini not found"},
      {"name=x\nwidth=1\n", "[Quorvel] .\\Quorvel.ini not found"},
      {"[ANIMATION]\nmin=1\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'name' not found"},
      {"[MARKER]\nname=\nwidth=1\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'name' not found"},
      {"[MARKER]\nname=patt\nwidth=\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' not found"},
      {"[MARKER]\nname=patt\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' not found"},
      {"[MARKER]\nname=patt\nwidth=abc\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      {"[MARKER]\nname=patt\nwidth=0\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      {"[MARKER]\nname=patt\nwidth=-80\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      {"[MARKER]\nname=patt\nwidth=nan\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      {"[MARKER]\nname=patt\nwidth=inf\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      {"[MARKER]\nname=patt\nwidth=-inf\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      {"[MARKER]\nname=patt\nwidth=1e300\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      {"[MARKER]\nname=patt\nwidth=1e101\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      {"[MARKER]\nname=patt\nwidth=-0\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      // the threshold is read after the width, and only a bad one stops here
      {"[MARKER]\nname=patt\nwidth=1\nthreshold=x\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'threshold' illegal"},
      {"[MARKER]\nname=patt\nwidth=x\nthreshold=x\n", "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"},
      {"[MARKER]\nname=patt\nwidth=1\n[DISPLAY]\nvideo=newest\n", "[Quorvel] .\\Quorvel.ini [DISPLAY] 'video' illegal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    fs::remove(dir_ / "Quorvel.ini");
    if (c.file) writeSettings(c.file);
    // Boxes add up over the loop; without this, a case would be compared with those of the cases
    // before it.
    quorvel::sim::clearBoxLines();
    EXPECT_EQ(readSettings(), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
  }
  // All cases share one connection, so a single read after the loop covers every one of them.
  EXPECT_EQ(peer_.receiveAll(), "") << "no anim line may leave after a settings failure";
}

TEST_F(Settings, ValuesAreCutAtTheBufferSizes) {
  // A width text longer than 63 characters is cut before the scan: 1 and 63 zeros
  // arrive as 1 and 62 zeros.
  std::string longWidth = "1" + std::string(63, '0');
  std::string longName(300, 'n');
  writeSettings("[MARKER]\nname=" + longName + "\nwidth=" + longWidth + "\n");
  ASSERT_EQ(readSettings(), 1);
  // 259 characters and the terminating null fill 260 bytes.
  EXPECT_EQ(std::string(appState.settings.patternPath), std::string(259, 'n'));
  EXPECT_EQ(appState.settings.markerWidth, 1e62);
}

TEST_F(Settings, FailedAnimSendShowsTheSocketBoxThenItsOwn) {
  writeSettings("[MARKER]\nname=p\nwidth=1\n");
  // Loaded only now, when the link is already open. The fault outlasts the first send, which the
  // second send below relies on.
  loadScenario(R"({"faults": [{"call": "send", "count": 0, "error": 10053}]})");
  EXPECT_EQ(readSettings(), 0);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"[Quorvel] send() error: 10053", "[Quorvel] can not setup animation"}));
  // This is the tool's own send over the link, not the peer's member of the same name.
  EXPECT_EQ(sendText("quit\r\n"), 0);
  EXPECT_EQ(boxes().size(), 2u) << "a second failed send stays silent";
}

TEST_F(Settings, TheThresholdKeyReachesTheSettings) {
  writeSettings("[MARKER]\nname=p\nwidth=1\nTHRESHOLD = \"Auto\" \n");
  ASSERT_EQ(readSettings(), 1);
  EXPECT_EQ(appState.settings.threshold, autoThreshold);
}

// The whole text must be digits from 0 to 255 or the word auto. This is stricter than the width,
// where 80mm reads as 80. The twenty nines must be refused, not wrapped into range.
TEST(ThresholdValue, EmptyIsTheOldLevelDigitsAreALevelAutoIsAuto) {
  const struct {
    const char* text;
    int ok;
    int value;
  } cases[] = {
      {"", 1, 100},
      {"0", 1, 0},
      {"255", 1, 255},
      {"60", 1, 60},
      {"007", 1, 7},
      {"auto", 1, -1},
      {"AUTO", 1, -1},
      {"aUtO", 1, -1},
      {"256", 0, 0},
      {"1000", 0, 0},
      {"-1", 0, 0},
      {"+5", 0, 0},
      {"100%", 0, 0},
      {"60 ", 0, 0},
      {"1e2", 0, 0},
      {"automatic", 0, 0},
      {"aut", 0, 0},
      {"x", 0, 0},
      {"99999999999999999999", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A start value no case expects, so an accepted text that leaves the output unwritten fails.
    // After a refusal the output is not checked.
    int value = 12345;
    EXPECT_EQ(thresholdValue(c.text, std::strlen(c.text), &value), c.ok);
    if (c.ok) EXPECT_EQ(value, c.value);
  }
}

TEST(VideoValue, LatestTrackedOrIllegal) {
  const struct {
    const char* text;
    int ok;
    int tracked;
  } cases[] = {
      {"", 1, 0},  // no key: the latest frame, as before the setting existed
      {"latest", 1, 0},   {"LATEST", 1, 0},   {"tracked", 1, 1}, {"Tracked", 1, 1}, {"track", 0, 0},
      {"trackedx", 0, 0}, {"tracked ", 0, 0}, {"1", 0, 0},       {"on", 0, 0},      {"lates", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int tracked = 12345;
    EXPECT_EQ(videoValue(c.text, std::strlen(c.text), &tracked), c.ok);
    if (c.ok) EXPECT_EQ(tracked, c.tracked);
  }
}

// For example, -4294967296 saturates to 4294967295, and negating that modulo 2^32 gives 1.
// Likewise 2147483648 fits the unsigned scan but lands on the lowest int when stored in a signed
// one.
TEST(AnimValues, BoundsFollowTheCurrentRuleOrAnUnsignedScan) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"", 0},
      {"c", -1},
      {"C", -1},
      {"current", -1},
      {"Current", -1},
      {"4294967295", -1},  // 0xFFFFFFFF in a signed slot, the same as "current"
      {"2147483648", -2147483647 - 1},
      // Beyond 32 bits the digits saturate, then a minus sign negates as the scan does.
      {"4294967296", -1},
      {"18446744073709551616", -1},
      {"-1", -1},
      {"-2", -2},
      {"-4294967295", 1},
      {"-4294967296", 1},
      {"-99999999999999999999", 1},
      {"+7", 7},
      {"-", 0},
      {"30", 30},
      {"  7 frames", 7},
      {"abc", 0},
      {"1", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(animBoundValue(c.text, std::string(c.text).size()), c.value) << c.text;
}

// Signed here, so 4294967295 gives 2147483647, where a bound gives -1. The lowest int is written
// as -2147483647 - 1 because 2147483648 does not fit an int literal.
TEST(AnimValues, StepHasNoCurrentRule) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"", 0},
               {"c", 0},
               {"current", 0},
               {"30", 30},
               {"-5", -5},
               {"7 frames", 7},
               {"abc", 0},
               {"+", 0},
               {"2147483647", 2147483647},
               {"-2147483648", -2147483647 - 1},
               // Out of range, the nearest end.
               {"2147483648", 2147483647},
               {"4294967295", 2147483647},
               {"99999999999999999999", 2147483647},
               {"-2147483649", -2147483647 - 1},
               {"-4294967295", -2147483647 - 1},
               {"-99999999999999999999", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(animStepValue(c.text, std::string(c.text).size()), c.value) << c.text;
}

// Case is ignored and the rest of the word does not count, so online switches it on; a lone o is
// too short, and 1 or yes means off.
TEST(AnimValues, YoyoIsOnlyTheFirstTwoLettersOn) {
  const struct {
    const char* text;
    unsigned value;
  } cases[] = {{"ON", 1}, {"online", 1}, {"oN", 1}, {"on", 1}, {"o", 0}, {"yes", 0}, {"1", 0}, {"", 0}, {"off", 0}};
  for (const auto& c : cases) EXPECT_EQ(animYoyoValue(c.text, std::string(c.text).size()), c.value) << c.text;
}

}  // namespace

/*
 * Tests how the tool finds Poser's document window and how Fit View lays the video owner window
 * over it, on simulated desktops described in JSON. The search tests build small window trees from
 * string helpers and recognise the result by its left edge. The Fit View tests keep the found
 * window in the shared appState, let scripted user actions happen through a message loop, then
 * call fitView and compare the owner's rect and the stored view size. A scenario has to be loaded
 * before any window is looked up in it.
 */
#include <gtest/gtest.h>

#include <string>

#include "hostwin/document_window.h"
#include "quorvel/machine/driver.h"
#include "tool_fixture.h"

namespace {

// The rect of the window that the search returned tells which one it was: every
// window in these desktops has a rect of its own.
LONG foundLeft() {
  // The scenarios use positive left edges only, so -1 can't be mistaken for a window that was
  // found.
  HWND found = findDocumentWindow();
  if (!found) return -1;
  RECT rect;
  EXPECT_TRUE(GetWindowRect(found, &rect));
  return rect.left;
}

// Gives the JSON for one window, 100 pixels square: a left of 2 makes the rect [2, 0, 102, 100].
// The strings go in unescaped, so a class or title must not hold quotes or backslashes. Several
// children are passed as one string, with the commas put in by the caller.
std::string window(const char* cls, const char* title, int left, const std::string& children = "") {
  return std::string("{\"class\": \"") + cls + "\", \"title\": \"" + title + "\", \"rect\": [" + std::to_string(left) +
         ", 0, " + std::to_string(left + 100) + ", 100], \"children\": [" + children + "]}";
}

std::string poserFrame(int left, const std::string& children) {
  return window("wxWindowClassNR", "Poser", left, children);
}
std::string desktop(const std::string& windows) { return "{\"desktop\": [" + windows + "]}"; }

class DocumentWindow : public ToolTest {};

// The wanted tree is a top-level frame, a child of it, and below that child a "panel" beside a
// "puiwxsplitter". Two near misses end differently: a panel lacking its splitter lets the search
// go on to the next child (51), while a splitter lacking its panel stops it, even though the
// second frame holds a good pair (40).
TEST_F(DocumentWindow, SearchRules) {
  // The splitter sits at 900, which no case expects, so returning it instead of the panel would
  // show as a failure.
  const std::string splitter = window("wxWindowClassNR", "puiwxsplitter", 900);
  struct Case {
    const char* what;
    std::string scenario;
    LONG left;  // of the window found, -1 for none
  } cases[] = {
      {"empty desktop", desktop(""), -1},
      {"the plain structure", desktop(poserFrame(1, window("X", "doc", 2, window("X", "panel", 10) + "," + splitter))),
       10},
      {"the splitter may come first",
       desktop(poserFrame(1, window("X", "doc", 2, splitter + "," + window("X", "panel", 11)))), 11},
      {"only the second frame qualifies",
       desktop(poserFrame(1, window("X", "doc", 2, window("X", "panel", 20))) + "," +
               poserFrame(3, window("X", "doc", 4, window("X", "panel", 21) + "," + splitter))),
       21},
      {"the later of two panels wins",
       desktop(poserFrame(
           1, window("X", "doc", 2, window("X", "panel", 30) + "," + splitter + "," + window("X", "panel", 31)))),
       31},
      {"a splitter without a panel ends the search",
       desktop(poserFrame(1, window("X", "doc", 2, splitter)) + "," +
               poserFrame(3, window("X", "doc", 4, window("X", "panel", 40) + "," + splitter))),
       -1},
      {"a panel without a splitter beside it is passed over",
       desktop(poserFrame(1, window("X", "a", 2, window("X", "panel", 50)) + "," +
                                 window("X", "b", 3, window("X", "panel", 51) + "," + splitter))),
       51},
      {"titles match exactly, case and blanks included",
       desktop(poserFrame(1, window("X", "doc", 2,
                                    window("X", "Panel", 60) + "," + window("X", "panel ", 61) + "," +
                                        window("X", "", 62) + "," + splitter))),
       -1},
      {"a panel directly under the frame is not found",
       desktop(poserFrame(1, window("X", "panel", 70) + "," + splitter)), -1},
      {"the frame must be top-level and of Poser's class",
       desktop(
           window("wxWindowClass", "Poser", 1, window("X", "doc", 2, window("X", "panel", 80) + "," + splitter)) + "," +
           window("Other", "o", 3, poserFrame(4, window("X", "doc", 5, window("X", "panel", 81) + "," + splitter)))),
       -1},
      {"the class name matches without regard to case",
       desktop(window("WXWINDOWCLASSNR", "Poser", 1, window("X", "doc", 2, window("X", "panel", 90) + "," + splitter))),
       90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own desktop, loaded before the search runs.
    loadScenario(c.scenario);
    EXPECT_EQ(foundLeft(), c.left);
  }
}

TEST_F(DocumentWindow, TitleEqualsReadsAtMostThirtyCharacters) {
  // One title exactly at the limit and one a single character past it. Cut to 30, the longer title
  // equals the shorter text and no longer equals its own.
  const std::string thirty(30, 't'), thirtyOne(31, 't');
  loadScenario(desktop(window("A", thirty.c_str(), 1) + "," + window("B", thirtyOne.c_str(), 2)));
  HWND desktopWindow = GetDesktopWindow();
  // The two windows are looked up by class with no title given, so the lookup doesn't depend on
  // the long titles under test.
  HWND a = FindWindowExA(desktopWindow, nullptr, "A", nullptr);
  HWND b = FindWindowExA(desktopWindow, nullptr, "B", nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(titleEquals(a, thirty.c_str()), 1);
  EXPECT_EQ(titleEquals(b, thirtyOne.c_str()), 0) << "only 30 characters of the text are read";
  EXPECT_EQ(titleEquals(b, thirty.c_str()), 1);
  EXPECT_EQ(titleEquals(nullptr, "panel"), 0);
}

// Starts each test with a found document window of 640 x 480 at (100, 50), an owner window in the
// same place, and a scripted move to 800 x 600 at (200, 150) that is still to come.
class FitView : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    loadScenario(R"({"desktop": [{"class": "wxWindowClassNR", "title": "Poser", "rect": [0, 0, 1000, 800],
      "children": [{"class": "X", "title": "doc", "rect": [0, 0, 1000, 800], "children": [
        {"class": "X", "title": "panel", "id": "document", "rect": [100, 50, 740, 530]},
        {"class": "X", "title": "puiwxsplitter", "rect": [0, 0, 10, 10]}]}]}],
      "actions": [{"at_ms": 0, "move": "document", "rect": [200, 150, 1000, 750]}]})");
    // Looked up before the move is let through, so fitView has to ask for the window's rect again
    // to get the new place.
    appState.documentWindow = findDocumentWindow();
    ASSERT_TRUE(appState.documentWindow);
    // A popup is placed in screen coordinates, the same ones GetWindowRect reports, so the two
    // windows' rects can be compared directly.
    appState.videoOwner =
        CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, 100, 50, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(appState.videoOwner);
  }
  // Lets the simulated user act: a message loop runs until a timer 50 ms away fires,
  // and the actions due by then are delivered on the way.
  static void letTheUserAct() {
    // With no window given, SetTimer ignores the id passed in and returns a new one, which
    // KillTimer needs below.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, nullptr);
    MSG message;
    // GetMessage returns 0 on WM_QUIT and -1 on an error; the comparison ends the loop on both.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      // Only a timer message without a window ends the wait; timers that belong to a window are
      // dispatched like any other message.
      if (message.message == WM_TIMER && message.hwnd == nullptr) break;
      DispatchMessageA(&message);
    }
    // A timer keeps firing until it is killed, and a leftover one would end a later wait too
    // early.
    KillTimer(nullptr, timer);
  }
};

// The expected size follows from the scripted rect: 1000 - 200 = 800 wide and 750 - 150 = 600
// high.
TEST_F(FitView, FollowsTheDocumentWindowToItsNewPlace) {
  letTheUserAct();
  ASSERT_EQ(fitView(), 1);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(appState.videoOwner, &rect));
  EXPECT_EQ(rect.left, 200);
  EXPECT_EQ(rect.top, 150);
  EXPECT_EQ(appState.viewWidth, 800);
  EXPECT_EQ(appState.viewHeight, 600);
  EXPECT_EQ(rect.right - rect.left, 800);
  EXPECT_EQ(rect.bottom - rect.top, 600);
  EXPECT_TRUE(boxes().empty());
}

// No real window is 2^32 pixels wide, but nothing stops GetWindowRect from saying so:
// the size is pinned to the largest int rather than overflowing.
TEST_F(FitView, SizeBeyondAnIntIsPinnedToItsEnd) {
  const RECT huge{-2147483547 - 1, -2147483597 - 1, 2147483647, 2147483647};  // 100 and 50 short of the least
  // The window is moved directly and letTheUserAct is not called, since the scripted move would
  // replace this rect.
  ASSERT_TRUE(quorvel::ui::moveForeignWindow(appState.documentWindow, huge));
  // The true width is 2147483647 + 2147483548 = 4294967195, about twice what an int holds. Below,
  // only the owner's left and top are compared, as subtracting its edges could overflow in the
  // test itself.
  ASSERT_EQ(fitView(), 1);
  EXPECT_EQ(appState.viewWidth, 2147483647);
  EXPECT_EQ(appState.viewHeight, 2147483647);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(appState.videoOwner, &rect));
  EXPECT_EQ(rect.left, huge.left);
  EXPECT_EQ(rect.top, huge.top);
}

TEST_F(FitView, FailsWithItsBoxOnceTheDocumentWindowHasGone) {
  loadScenario(R"({"desktop": [{"class": "wxWindowClassNR", "title": "Poser", "rect": [0, 0, 10, 10], "id": "poser"}],
                   "actions": [{"at_ms": 0, "destroy": "poser"}]})");
  // The handle is taken while the window still exists; the scripted destroy then leaves appState
  // with a handle to a window that is gone.
  HWND gone = FindWindowExA(GetDesktopWindow(), nullptr, "wxWindowClassNR", nullptr);
  ASSERT_TRUE(gone);
  appState.documentWindow = gone;
  letTheUserAct();
  // A known value set just before the call, so that any write by the failing fitView would show.
  appState.viewWidth = 640;
  EXPECT_EQ(fitView(), 0);
  EXPECT_EQ(appState.viewWidth, 640) << "a failed Fit View changes nothing";
  // Comparing the whole list also checks that exactly one box was shown.
  EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] can not get new pos & size of document window"});
}

}  // namespace

// Window lookup and queries on a scenario's desktop, and the tool's own windows.
#include <cstring>

#include "user_fixture.h"

namespace {

// The order of the children is the order in which searches find them, and the ids are the names
// that actions use. The long title has 50 characters, and the last child has neither title nor
// rect. The frame starts at the origin, so moving it to (50, 60) shifts its children by just those
// amounts.
constexpr const char* desktop = R"({"desktop": [
  {"class": "wxWindowClassNR", "title": "Poser", "rect": [0, 0, 800, 600], "id": "frame", "children": [
    {"class": "wxWindowClass", "title": "A title that is much longer than thirty characters",
     "rect": [10, 10, 100, 100], "id": "long"},
    {"class": "wxWindowClass", "title": "panel", "rect": [20, 40, 780, 580], "id": "panel"},
    {"class": "wxWindowClass", "id": "untitled"}
  ]},
  {"class": "Notepad", "title": "notes.txt - Notepad", "rect": [100, 100, 600, 500], "id": 7}
]})";

class UserWindows : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    // Has to come before the lookups, because loading a scenario replaces the desktop and old
    // handles stop being windows.
    loadScenario(desktop);
    top = GetDesktopWindow();
    frame = FindWindowExA(top, nullptr, "wxWindowClassNR", nullptr);
    notepad = FindWindowExA(top, nullptr, "Notepad", nullptr);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(notepad, nullptr);
    // A null class and a null title match any window. Passing the previous result as the second
    // argument therefore steps through the frame's children one by one: long, panel, untitled.
    longTitle = FindWindowExA(frame, nullptr, nullptr, nullptr);
    panel = FindWindowExA(frame, longTitle, nullptr, nullptr);
    untitled = FindWindowExA(frame, panel, nullptr, nullptr);
    ASSERT_NE(untitled, nullptr);
  }
  HWND top = nullptr, frame = nullptr, notepad = nullptr, longTitle = nullptr, panel = nullptr, untitled = nullptr;
};

TEST_F(UserWindows, FindWindowExSearchesDirectChildrenInZOrder) {
  // In cls and title null means any, while an empty title matches only a window without text:
  // under the frame it passes over two titled children and finds the third. A null expected means
  // that nothing matches.
  struct Case {
    const char* what;
    HWND parent, after;
    const char* cls;
    const char* title;
    HWND expected;
  } cases[] = {
      {"the class matches without regard to case", top, nullptr, "WXWINDOWCLASSNR", nullptr, frame},
      {"a null parent means the desktop", nullptr, nullptr, "notepad", nullptr, notepad},
      {"the title matches whole, without regard to case", top, nullptr, nullptr, "NOTES.TXT - NOTEPAD", notepad},
      {"part of a title is no match", top, nullptr, nullptr, "notes.txt", nullptr},
      {"the search goes on after `after`", top, frame, nullptr, nullptr, notepad},
      {"and ends after the last child", top, notepad, nullptr, nullptr, nullptr},
      {"a grandchild is not a child of the desktop", top, nullptr, nullptr, "panel", nullptr},
      {"children in the scenario's order", frame, nullptr, nullptr, "PANEL", panel},
      {"`after` must be a child of the parent", frame, notepad, nullptr, nullptr, nullptr},
      {"a window without text matches the empty title", frame, nullptr, nullptr, "", untitled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindWindowExA(c.parent, c.after, c.cls, c.title), c.expected);
  }
  EXPECT_EQ(GetParent(panel), frame);
}

// The size counts the terminator. With 31 the 50-character title is cut to 30 characters, with 64
// it fits whole, and with 1 there is room for the terminator alone. The return value is the number
// of characters copied, without the terminator.
TEST_F(UserWindows, GetWindowTextReadsAtMostOneLessThanTheBuffer) {
  char text[64];
  struct Case {
    HWND window;
    int size;
    int length;
    const char* content;
  } cases[] = {
      {longTitle, 31, 30, "A title that is much longer th"},
      {longTitle, 64, 50, "A title that is much longer than thirty characters"},
      {longTitle, 1, 0, ""},
      {panel, 31, 5, "panel"},
      {untitled, 31, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // Filling the buffer first makes a missing terminator visible: where 0 is expected, the text
    // must still read as empty rather than as a run of x.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(GetWindowTextA(c.window, text, c.size), c.length);
    EXPECT_STREQ(text, c.content);
  }
  // With size 0 not even the terminator has room.
  EXPECT_EQ(GetWindowTextA(panel, text, 0), 0);
}

TEST_F(UserWindows, MovesAndDestructionByTheOtherProgram) {
  // Inserting before the last character, the closing brace, makes actions a second key of the same
  // JSON object, next to desktop.
  loadScenario(std::string(desktop).insert(std::string(desktop).size() - 1,
                                           R"(, "actions": [{"at_ms": 0, "move": "frame", "rect": [50, 60, 1050, 760]},
                                               {"at_ms": 0, "destroy": "panel"}])"));
  // The handles from SetUp belong to the desktop that was just replaced, so each window is looked
  // up again.
  HWND newFrame = FindWindowExA(nullptr, nullptr, "wxWindowClassNR", nullptr);
  HWND newLong = FindWindowExA(newFrame, nullptr, nullptr, nullptr);
  HWND newPanel = FindWindowExA(newFrame, newLong, nullptr, nullptr);
  ASSERT_NE(newPanel, nullptr);
  EXPECT_FALSE(IsWindow(panel)) << "loading a scenario replaces its desktop";
  // Even actions at 0 ms wait for a running loop, which is why the panel could still be found
  // above.
  runLoop(nullptr);

  RECT r{};
  ASSERT_TRUE(GetWindowRect(newFrame, &r));
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right, 1050);
  ASSERT_TRUE(GetWindowRect(newLong, &r));  // children move with their parent
  // The frame moved by (50, 60), so the child's left edge goes from 10 to 60, its top from 10 to
  // 70 and its right edge from 100 to 150.
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 150);

  SetLastError(0);
  EXPECT_FALSE(GetWindowRect(newPanel, &r));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  char text[32];
  EXPECT_EQ(GetWindowTextA(newPanel, text, 31), 0);
  EXPECT_FALSE(IsWindow(newPanel));
  // With the panel gone, the sibling after the long title is the untitled window, the one that the
  // empty title finds.
  EXPECT_EQ(FindWindowExA(newFrame, newLong, nullptr, nullptr), FindWindowExA(newFrame, nullptr, nullptr, ""));
}

// Answers WM_GETTEXT with a text other than the stored one, so a test can tell which of the two a
// call reads. wParam is the buffer size including the terminator. It must be at least 9 here, as
// strncpy adds no terminator to a text that fills the buffer. The 8 returned is the length of the
// answer.
LRESULT CALLBACK customText(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETTEXT) {
    std::strncpy(reinterpret_cast<char*>(lParam), "answered", wParam);
    return 8;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(UserWindows, OwnWindowsAnswerGetWindowTextThemselvesAndMoveWithSetWindowPos) {
  WNDCLASSA c{};
  c.lpfnWndProc = customText;
  c.lpszClassName = "LayerTestText";
  ASSERT_NE(RegisterClassA(&c), 0);
  SetLastError(0);
  EXPECT_EQ(RegisterClassA(&c), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  c.lpszClassName = "LAYERTESTTEXT";
  EXPECT_EQ(RegisterClassA(&c), 0) << "class names are compared without case";

  // The class is found although it was registered in another case.
  HWND own = CreateWindowExA(0, "layertesttext", "stored", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  char text[32];
  // For a window of the same process GetWindowText sends WM_GETTEXT, so customText replies and the
  // text given at creation is not used.
  EXPECT_EQ(GetWindowTextA(own, text, 31), 8);
  EXPECT_STREQ(text, "answered");
  EXPECT_EQ(FindWindowExA(nullptr, nullptr, nullptr, "stored"), own) << "FindWindowEx reads the stored text";

  // Created without WS_VISIBLE, so it starts hidden.
  HWND video = CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, 40, 60, 1200, 800, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(video, nullptr);
  EXPECT_FALSE(IsWindowVisible(video));
  EXPECT_EQ(GetParent(video), nullptr);
  // SWP_NOZORDER makes the null second argument meaningless, and without SWP_SHOWWINDOW the move
  // leaves the window hidden.
  EXPECT_TRUE(SetWindowPos(video, nullptr, 50, 70, 1000, 700, SWP_NOZORDER | SWP_NOACTIVATE));
  RECT r{};
  ASSERT_TRUE(GetWindowRect(video, &r));
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 70);
  // SetWindowPos takes a width and a height but GetWindowRect returns edges: 50 + 1000 here and 70
  // + 700 below.
  EXPECT_EQ(r.right, 1050);
  EXPECT_EQ(r.bottom, 770);
  EXPECT_FALSE(IsWindowVisible(video));
  EXPECT_TRUE(DestroyWindow(video));
  // The handle died with the window, so moving it now fails.
  EXPECT_FALSE(SetWindowPos(video, nullptr, 0, 0, 1, 1, SWP_NOZORDER));
  EXPECT_FALSE(DestroyWindow(frame)) << "another program's window is not ours to destroy";
}

}  // namespace

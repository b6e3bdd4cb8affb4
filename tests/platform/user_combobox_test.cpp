// The combobox: items kept as wide text, read and written with either character set,
// and the selection rules.
#include <cwchar>

#include "user_fixture.h"

namespace {

// Drives the combobox of a real dialog with window messages and checks its replies, its stored
// text and what it tells its parent. Each test starts from a new dialog whose class runs
// parentProc. That procedure logs every WM_COMMAND in notifications and, on a selection change,
// asks the list for its selection at that moment. The tests read both variables afterwards, so
// SetUp resets them before the dialog is created.
std::vector<Seen> notifications;
// Starts at -5 because that is neither an item index nor CB_ERR (-1), so a notification that never
// came can't pass for a result.
int selectionDuringChange = -5;

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    notifications.push_back({message, wParam, lParam});
    // The high word of wParam is the notification code and lParam the control. Asking from inside
    // the notification shows whether the selection had already changed by then.
    if (HIWORD(wParam) == CBN_SELCHANGE)
      selectionDuringChange = static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
  }
  return DefDlgProcA(window, message, wParam, lParam);
}

class UserComboBox : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    notifications.clear();
    selectionDuringChange = -5;
    // Must come before CreateDialogParamA, which fails when the class named by the template isn't
    // registered.
    ASSERT_NE(registerClass("Quorvel", parentProc), 0);
    dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    list = GetDlgItem(dialog, 101);
  }

  // Returns the item as narrow text, cut to the length the control reports, so a wrong length
  // shows up as wrong text. CB_ERR is caught first because -1 cast to size_t would be a huge
  // length. CB_GETLBTEXT takes no buffer size, so items must stay below 64 characters.
  std::string textA(int index) {
    char buffer[64] = "unchanged";
    const LRESULT n = SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return n == CB_ERR ? "CB_ERR" : std::string(buffer, static_cast<std::size_t>(n));
  }
  // As textA, but the length counts wchar_t units, not bytes.
  std::wstring textW(int index) {
    wchar_t buffer[64] = L"unchanged";
    const LRESULT n = SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return n == CB_ERR ? L"CB_ERR" : std::wstring(buffer, static_cast<std::size_t>(n));
  }

  HWND dialog = nullptr;
  HWND list = nullptr;
};

TEST_F(UserComboBox, ItemsTravelBetweenCharacterSets) {
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR) << "a new list has no selection";
  EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Cam A")), 0);
  EXPECT_EQ(SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"???")), 1);
  EXPECT_EQ(SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"caf\u00e9")), 2);
  EXPECT_EQ(SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"\u4e2d\u6587 cam")), 3);
  // Byte 0x80 is the euro sign in Windows-1252, so the wide read below expects U+20AC.
  EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\x80 5")), 4);
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 5);

  EXPECT_EQ(textA(0), "Cam A");
  EXPECT_EQ(textA(1), "???");
  EXPECT_EQ(textA(2), "caf\xe9");
  EXPECT_EQ(textA(3), "?? cam") << "what the code page lacks becomes '?'";
  EXPECT_EQ(textW(0), L"Cam A");
  EXPECT_EQ(textW(3), L"\u4e2d\u6587 cam") << "the wide form keeps every character";
  EXPECT_EQ(textW(4), L"\u20ac 5");
  // The length is in characters of the code page without the terminator: c, a, f and the single
  // byte 0xE9 make 4.
  EXPECT_EQ(SendMessageA(list, CB_GETLBTEXTLEN, 2, 0), 4);
  // Five items have indices 0 to 4, so 5 is the first index out of range.
  EXPECT_EQ(textA(5), "CB_ERR");
  EXPECT_EQ(SendMessageA(list, CB_GETLBTEXTLEN, 5, 0), CB_ERR);

  EXPECT_EQ(SendMessageA(list, CB_RESETCONTENT, 0, 0), CB_OKAY);
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(notifications.empty());
}

TEST_F(UserComboBox, SetCurSelSelectsQuietlyAndOutOfRangeClears) {
  for (const char* name : {"one", "two", "three"}) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  struct Case {
    INT_PTR index;
    LRESULT result;
    LRESULT selection;
  } cases[] = {{1, 1, 1}, {2, 2, 2}, {-1, CB_ERR, CB_ERR}, {0, 0, 0}, {3, CB_ERR, CB_ERR}, {99, CB_ERR, CB_ERR}};
  // The cases share one list and their order matters: -1 follows a selection of 2, and 3 follows a
  // selection of 0, so both have something to clear. Clearing with -1 also returns CB_ERR, though
  // nothing went wrong.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(c.index), 0), c.result);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), c.selection);
  }
  EXPECT_TRUE(notifications.empty()) << "CB_SETCURSEL sends no notification";
  char text[16];
  // The last case left no selection, so one is made again to show that the window text follows it.
  SendMessageA(list, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(GetWindowTextA(list, text, sizeof text), 3);
  EXPECT_STREQ(text, "two");
}

TEST_F(UserComboBox, TheUsersChoiceChangesTheSelectionAndNotifies) {
  for (const char* name : {"one", "two"}) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // Index 5 doesn't exist in a list of two. The closing notification queued after it shows that
  // the loop got past the refused choice.
  loadScenario(R"({"actions": [{"at_ms": 0, "select": 1}, {"at_ms": 0, "select": 5}, {"at_ms": 0, "notify": 8}]})");
  runLoop(dialog);
  const LPARAM from = reinterpret_cast<LPARAM>(list);
  const std::vector<Seen> expected{{WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), from},
                                   {WM_COMMAND, MAKEWPARAM(101, CBN_CLOSEUP), from}};
  EXPECT_EQ(notifications, expected) << "an entry the list lacks cannot be chosen";
  EXPECT_EQ(selectionDuringChange, 1) << "the selection changes before the notification";
}

TEST_F(UserComboBox, WantsArrowsAndCharsAndEscapeOnlyWhileDropped) {
  MSG escape{};
  escape.hwnd = list;
  escape.message = WM_KEYDOWN;
  escape.wParam = VK_ESCAPE;
  // lParam points to the key message being decided on, which lets the control answer differently
  // for Escape.
  const LRESULT closed = SendMessageA(list, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape));
  EXPECT_EQ(closed, DLGC_WANTARROWS | DLGC_WANTCHARS);
  SendMessageA(list, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_EQ(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  const LRESULT dropped = SendMessageA(list, WM_GETDLGCODE, VK_ESCAPE, reinterpret_cast<LPARAM>(&escape));
  // DLGC_WANTMESSAGE claims this key for the list, so the dialog manager doesn't turn it into
  // IDCANCEL.
  EXPECT_EQ(dropped, DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTMESSAGE);
}

}  // namespace

// Dialog keys on the tool's own dialog, typed by the simulated user and routed by
// IsDialogMessageA in the tool's loop.
#include <functional>

#include "user_fixture.h"

namespace {

// Types keys at a dialog through simulated scenarios and compares the WM_COMMAND messages and the
// focus that result. SetUp registers a class running commandRecorder, which fills the shared
// commands vector, and creates the dialog with two list entries. The main test runs a table of
// cases on that one dialog, restoring selection, focus and log before each. The other test skips
// the loop and hands messages straight to IsDialogMessageA.
class UserKeys : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    commands.clear();
    ASSERT_NE(registerClass("Quorvel", commandRecorder), 0);
    dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    list = GetDlgItem(dialog, 101);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Other camera"));
    // The only entry starting with q, and the second one, so the plain q case must search past the
    // first entry.
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Quick camera"));
  }

  // Builds the expected message: the id in the low word of wParam, the code in the high word. A
  // null sender stands for commands the dialog manager makes itself, such as IDCANCEL for Escape.
  static Seen command(int id, int code, HWND from) {
    return {WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(from)};
  }

  HWND dialog = nullptr;
  HWND list = nullptr;
};

TEST_F(UserKeys, KeysReachTheCommandsTheDialogManagerGivesThem) {
  HWND property = GetDlgItem(dialog, 102);
  HWND fitView = GetDlgItem(dialog, 104);
  HWND quit = GetDlgItem(dialog, 105);
  struct Case {
    const char* what;
    HWND focus;
    std::string actions;  // the scenario's action list
    std::vector<Seen> expected;
    HWND focusAfter;  // null: not checked
  } cases[] = {
      {"Escape is Cancel", list, R"({"key": "Escape"})", {command(IDCANCEL, BN_CLICKED, nullptr)}, nullptr},
      {"Enter without a default button is IDOK",
       list,
       R"({"key": "Enter"})",
       {command(IDOK, BN_CLICKED, nullptr)},
       nullptr},
      {"Enter on a focused push button clicks it",
       fitView,
       R"({"key": "Enter"})",
       {command(104, BN_CLICKED, fitView)},
       nullptr},
      {"Alt+Q clicks Quit from the list", list, R"({"key": "Alt+Q"})", {command(105, BN_CLICKED, quit)}, nullptr},
      {"Alt+Q clicks Quit from a button", property, R"({"key": "Alt+q"})", {command(105, BN_CLICKED, quit)}, nullptr},
      {"plain q on a button clicks Quit", property, R"({"key": "q"})", {command(105, BN_CLICKED, quit)}, nullptr},
      {"plain q in the list picks the entry starting with q",
       list,
       R"({"key": "q"})",
       {command(101, CBN_SELENDOK, list), command(101, CBN_SELCHANGE, list)},
       nullptr},
      {"Escape with the list dropped closes the list, not the dialog",
       list,
       R"({"notify": 7}, {"key": "Escape"})",
       {command(101, CBN_DROPDOWN, list), command(101, CBN_SELENDCANCEL, list), command(101, CBN_CLOSEUP, list)},
       nullptr},
      {"a group box's mnemonic moves the focus on", quit, R"({"key": "Alt+C"})", {}, list},
      {"Tab moves to the next tab stop", list, R"({"key": "Tab"})", {}, property},
      {"a mnemonic nobody has does nothing", list, R"({"key": "Alt+Z"})", {}, list},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leaves nothing selected, so the q case has a selection to change whatever ran before it.
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetFocus(c.focus);
    // Comes after the selection and focus calls, so nothing they send is taken for a result of the
    // keys.
    commands.clear();
    // Wraps the case's actions in a full scenario: {"key": "Tab"} becomes {"actions": [{"key":
    // "Tab"}]}. A case can therefore list several actions, separated by commas.
    loadScenario(R"({"actions": [)" + c.actions + "]}");
    runLoop(dialog);
    EXPECT_EQ(commands, c.expected);
    if (c.focusAfter) {
      EXPECT_EQ(GetFocus(), c.focusAfter);
    }
  }
  // One case drops the list, so this confirms that its Escape really closed it.
  EXPECT_EQ(SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

TEST_F(UserKeys, IsDialogMessageLeavesOtherWindowsAlone) {
  // A popup without a parent is not a child of the dialog, so its keys are not the dialog's to
  // handle.
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance(), nullptr);
  ASSERT_NE(other, nullptr);
  MSG message{};
  message.hwnd = other;
  message.message = WM_KEYDOWN;
  message.wParam = VK_ESCAPE;
  EXPECT_FALSE(IsDialogMessageA(dialog, &message));
  message.hwnd = nullptr;  // a thread message, a thread timer's WM_TIMER say
  EXPECT_FALSE(IsDialogMessageA(dialog, &message));
  EXPECT_TRUE(commands.empty());
  // The same Escape, now aimed at a child of the dialog, is handled, which shows that only the
  // target window made the difference.
  message.hwnd = list;
  EXPECT_TRUE(IsDialogMessageA(dialog, &message));
  // No loop has run, so the command was sent during the call, unlike the one WM_CLOSE posts.
  EXPECT_EQ(commands, std::vector<Seen>{command(IDCANCEL, BN_CLICKED, nullptr)});
}

}  // namespace

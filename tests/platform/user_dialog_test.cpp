// CreateDialogParamA from a custom-class template, and DefDlgProcA's defaults.
#include <algorithm>

#include "user_fixture.h"

namespace {

// Creates dialogs from templates and checks the order of their messages, their size in pixels, the
// error codes of failed creation and what closing does. classProc logs the messages that
// recorded() picks, looks for control 101 at two moments and hands everything on to DefDlgProcA,
// while dialogProc logs what reaches the dialog procedure. These logs are shared by the tests, so
// SetUp clears them. Tests that need a class register it themselves before creating the dialog.
std::vector<Seen> classSaw;
std::vector<UINT> dialogProcSaw;
// Starts non-null because null is the result the test expects, so a WM_CREATE that never arrived
// would fail. listSeenInInit starts null for the opposite reason.
HWND listSeenInCreate = reinterpret_cast<HWND>(1);
HWND listSeenInInit = nullptr;

// Keeps the log to messages the tests compare. The creation test matches the whole sequence, so
// letting another message through here can change what it must expect.
bool recorded(UINT message) {
  switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_SIZE:
    case WM_MOVE:
    case WM_SETFONT:
    case WM_INITDIALOG:
    case WM_SHOWWINDOW:
    case WM_COMMAND:
    case WM_CLOSE:
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK classProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (recorded(message)) {
    // Pointers differ each run; only their presence is compared.
    const bool pointer = message == WM_NCCREATE || message == WM_CREATE || message == WM_SETFONT;
    // WM_INITDIALOG keeps both parameters, since the creation test compares the focus control and
    // the creation parameter.
    classSaw.push_back({message, pointer ? 0 : wParam, pointer ? 0 : lParam});
  }
  if (message == WM_CREATE) listSeenInCreate = GetDlgItem(window, 101);
  if (message == WM_INITDIALOG) listSeenInInit = GetDlgItem(window, 101);
  return DefDlgProcA(window, message, wParam, lParam);
}

// TRUE for WM_INITDIALOG accepts the default focus, and FALSE for the rest leaves the message to
// DefDlgProcA.
INT_PTR CALLBACK dialogProc(HWND, UINT message, WPARAM, LPARAM) {
  dialogProcSaw.push_back(message);
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

class UserDialog : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    classSaw.clear();
    dialogProcSaw.clear();
    listSeenInCreate = reinterpret_cast<HWND>(1);
    listSeenInInit = nullptr;
  }
};

TEST_F(UserDialog, CreationSendsCreateBeforeControlsThenInitDialogThenShows) {
  // The template's class is stored upper-cased; the lower-case registration must match.
  ASSERT_NE(registerClass("quorvel", classProc), 0);
  HWND dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0x1234);
  ASSERT_NE(dialog, nullptr);
  HWND list = GetDlgItem(dialog, 101);
  ASSERT_NE(list, nullptr);

  EXPECT_EQ(listSeenInCreate, nullptr) << "controls must not exist in WM_CREATE";
  EXPECT_EQ(listSeenInInit, list);
  // WM_SIZE and WM_MOVE describe the client area, not the window. A window at 0, 0 with a 3-pixel
  // edge and a 19-pixel caption has its client area at 3, 22.
  const std::vector<Seen> expected = {
      {WM_NCCREATE, 0, 0},
      {WM_CREATE, 0, 0},
      {WM_SIZE, 0, MAKELPARAM(430, 82)},
      {WM_MOVE, 0, MAKELPARAM(3, 22)},
      // wParam: the first WS_TABSTOP control; lParam: the creation parameter.
      {WM_INITDIALOG, reinterpret_cast<WPARAM>(list), 0x1234},
      {WM_SHOWWINDOW, TRUE, 0},
  };
  EXPECT_EQ(classSaw, expected);
  // Without a dialog procedure DefDlgProcA answers TRUE, so the first tab stop has the focus.
  EXPECT_EQ(GetFocus(), list);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(GetParent(list), dialog);
  EXPECT_EQ(GetWindowLongPtrA(GetDlgItem(dialog, 105), GWLP_ID), 105);
  EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
}

TEST_F(UserDialog, DialogProcedureIsInstalledOnlyAfterCreate) {
  ASSERT_NE(registerClass("Quorvel", classProc), 0);
  HWND dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, dialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::count(dialogProcSaw.begin(), dialogProcSaw.end(), WM_CREATE), 0);
  EXPECT_EQ(std::count(dialogProcSaw.begin(), dialogProcSaw.end(), WM_NCCREATE), 0);
  EXPECT_EQ(std::count(dialogProcSaw.begin(), dialogProcSaw.end(), WM_INITDIALOG), 1);
  // DWLP_DLGPROC is a slot in the window's extra bytes, which is why a dialog class needs
  // DLGWINDOWEXTRA of them.
  EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(dialogProc));
}

TEST_F(UserDialog, DialogUnitsBecomePixelsWithTheTemplatesFont) {
  // Shorthand has FONT 8: base units 6 x 13, rounded as MulDiv rounds. No CLASS: the
  // system's dialog class. Its frame: a 19-pixel caption and 3-pixel dialog edges.
  HWND dialog = CreateDialogParamA(instance(), "Shorthand", nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(dialog, &r));
  EXPECT_EQ(r.left, 15);  // 10 * 6 / 4
  EXPECT_EQ(r.top, 33);   // 20 * 13 / 8 = 32.5, rounded up
  // The client width is 100 units, 100 * 6 / 4 = 150, and the two 3-pixel edges add 6.
  EXPECT_EQ(r.right - r.left, 150 + 6);
  // The client height is 80 units, 80 * 13 / 8 = 130, then the caption and both edges.
  EXPECT_EQ(r.bottom - r.top, 130 + 19 + 6);
  // GetWindowRect gives screen coordinates even for a child, so the dialog's origin and frame are
  // part of the sums below.
  ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, 105), &r));
  EXPECT_EQ(r.left, 15 + 3 + 6);    // x 4
  // 22 is the caption plus the top edge, and 97.5 rounds up to 98, which gives 153.
  EXPECT_EQ(r.top, 33 + 22 + 98);   // y 60 = 97.5
  EXPECT_EQ(r.bottom - r.top, 23);  // 14 * 13 / 8 = 22.75
  char caption[64];
  EXPECT_EQ(GetWindowTextA(dialog, caption, sizeof caption), 20);
  EXPECT_STREQ(caption, "Shorthand statements");
  // The DEFPUSHBUTTON is the default id.
  EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELONG(402, DC_HASDEFID));
}

TEST_F(UserDialog, CreationFailsWithoutAFittingClass) {
  // One byte short of the minimum, to test the exact limit.
  ASSERT_NE(registerClass("LayerTestNoExtra", classProc, DLGWINDOWEXTRA - 1), 0);
  struct Case {
    const char* what;
    LPCSTR templateName;
    DWORD error;
  } cases[] = {
      {"the class is not registered", "Unregistered", ERROR_CANNOT_FIND_WND_CLASS},
      {"the class has fewer than DLGWINDOWEXTRA bytes", "NoExtraBytes", ERROR_INVALID_PARAMETER},
      {"no such template", "NoSuchDialog", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that an error left by the previous case can't satisfy this one.
    SetLastError(0);
    EXPECT_EQ(CreateDialogParamA(instance(), c.templateName, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // LayerTestNoExtra runs classProc, so a window created before the size check would have left
  // WM_NCCREATE in the log.
  EXPECT_TRUE(classSaw.empty()) << "no window may have been made";
}

TEST_F(UserDialog, CloseBecomesAPostedCancelAndTheDialogStays) {
  ASSERT_NE(registerClass("Quorvel", classProc), 0);
  HWND dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  const Seen cancel{WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0};

  // Both routes must end in the same command: the default handling of SC_CLOSE sends WM_CLOSE.
  for (UINT how : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_SYSCOMMAND)}) {
    SCOPED_TRACE(how == WM_CLOSE ? "WM_CLOSE" : "SC_CLOSE");
    classSaw.clear();
    SendMessageA(dialog, how, how == WM_SYSCOMMAND ? SC_CLOSE : 0, 0);
    // Counted before any message is pumped. A posted command is still in the queue here and
    // reaches classProc only through runLoop.
    EXPECT_EQ(std::count(classSaw.begin(), classSaw.end(), cancel), 0) << "the command is posted, not sent";
    runLoop(dialog);
    EXPECT_EQ(std::count(classSaw.begin(), classSaw.end(), cancel), 1);
    // Default handling doesn't destroy the dialog. That is left to whoever handles IDCANCEL, and
    // this dialog has no procedure to do so.
    EXPECT_TRUE(IsWindow(dialog));
  }

  // With a disabled IDCANCEL control there is only a beep.
  HWND cancelButton = CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, 10, 10, dialog,
                                      reinterpret_cast<HMENU>(IDCANCEL), instance(), nullptr);
  ASSERT_NE(cancelButton, nullptr);
  // Drops the cancel command logged by the last round, which would otherwise be counted below.
  classSaw.clear();
  SendMessageA(dialog, WM_CLOSE, 0, 0);
  runLoop(dialog);
  // Counts any WM_COMMAND, not just the cancel, so a command with other parameters fails too.
  EXPECT_EQ(std::count_if(classSaw.begin(), classSaw.end(), [](const Seen& s) { return s.message == WM_COMMAND; }), 0);
}

}  // namespace

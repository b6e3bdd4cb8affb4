// The user's actions arrive in time order, each no earlier than its at_ms, in
// whichever loop runs.
#include "user_fixture.h"

namespace {

// Records the commands and close messages a dialog gets while a scenario's actions play, and
// checks their order, time and target. The class procedure writes to file-wide variables; SetUp
// clears the arrivals and the close count, and load sets the moment arrivals are timed from.
// Actions come in through a running message loop, here runLoop or the one inside MessageBoxA.
struct Arrival {
  int id;
  long long ms;
};
std::vector<Arrival> arrivals;
std::chrono::steady_clock::time_point origin;
int closes = 0;
bool boxOpen = false;
bool arrivedDuringBox = false;

LRESULT CALLBACK classProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND)
    arrivals.push_back(
        {LOWORD(wParam),
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count()});
  if (message == WM_COMMAND) arrivedDuringBox = boxOpen;
  if (message == WM_CLOSE) ++closes;
  // For WM_CLOSE this sends a Cancel command, which comes back through this procedure and is
  // recorded as an arrival.
  return DefDlgProcA(window, message, wParam, lParam);
}

class SimActions : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    arrivals.clear();
    closes = 0;
    // The class must exist before the dialog is created, or its messages would not pass through
    // classProc.
    ASSERT_NE(registerClass("Quorvel", classProc), 0);
    dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
  }
  void load(const std::string& json) {
    loadScenario(json);
    origin = std::chrono::steady_clock::now();
  }
  HWND dialog = nullptr;
};

TEST_F(SimActions, ActionsArriveInTimeOrderAndNeverEarly) {
  // The latest action is listed first, so playing them in listed order would fail.
  load(R"({"actions": [{"at_ms": 120, "command": 104}, {"at_ms": 40, "command": 102},
                       {"at_ms": 40, "command": 103}, {"at_ms": 0, "command": 9999}]})");
  runLoop(dialog, 200);
  ASSERT_EQ(arrivals.size(), 3u) << "a control the dialog lacks takes no click";
  const int ids[] = {102, 103, 104};  // same time: the order listed
  const long long at[] = {40, 40, 120};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(arrivals[i].id, ids[i]);
    EXPECT_GE(arrivals[i].ms, at[i]);
  }
}

TEST_F(SimActions, ClicksOnDisabledControlsAndClosingTheDialog) {
  // The click on 104 must vanish, leaving 105 and the Cancel that closing causes.
  EnableWindow(GetDlgItem(dialog, 104), FALSE);
  load(R"({"actions": [{"at_ms": 0, "command": 104}, {"at_ms": 0, "command": 105}, {"at_ms": 0, "close": true}]})");
  runLoop(dialog);
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_EQ(arrivals[0].id, 105);
  EXPECT_EQ(arrivals[1].id, IDCANCEL) << "the close button's WM_CLOSE becomes Cancel";
  EXPECT_EQ(closes, 1);
}

TEST_F(SimActions, ABoxsLoopDeliversActionsToo) {
  load(R"({"boxes": {"dismiss_after_ms": 150}, "actions": [{"at_ms": 30, "command": 104}]})");
  boxOpen = true;
  // Blocks until the box is dismissed at 150 ms, well after the click at 30 ms.
  MessageBoxA(nullptr, "not owned", "NG", MB_OK);
  boxOpen = false;
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_EQ(arrivals[0].id, 104);
  EXPECT_TRUE(arrivedDuringBox) << "the click came while the box was open";
}

}  // namespace

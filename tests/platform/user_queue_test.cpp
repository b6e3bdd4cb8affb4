// The message queue, timers and the modal loop of boxes.
#include <atomic>

#include "user/message_queue.h"
#include "user_fixture.h"

namespace {

// The Win32 API has no call that counts timers, so this reads the queue's own container.
std::size_t currentTimers() { return quorvel::ui::currentQueue()->timers.size(); }

// A timer procedure gets no pointer to the test, so results travel through these file-level
// variables.
int ticks = 0;
HWND watched = nullptr;
std::vector<BOOL> watchedEnabled;

void CALLBACK countTick(HWND, UINT, UINT_PTR, DWORD) { ++ticks; }

// Runs from whatever loop dispatches the timer, so it can record the state of watched in the
// middle of a MessageBoxA call. Set watched before starting the timer.
void CALLBACK watchTick(HWND, UINT, UINT_PTR, DWORD) {
  ++ticks;
  watchedEnabled.push_back(IsWindowEnabled(watched));
}

void CALLBACK quitTick(HWND, UINT, UINT_PTR, DWORD) {
  ++ticks;
  PostQuitMessage(7);
}

class UserQueue : public UserTest {
 protected:
  // The counters live at file scope and outlast each fixture object. Without this reset, ticks
  // from one test would count in the next.
  void SetUp() override {
    UserTest::SetUp();
    ticks = 0;
    watched = nullptr;
    watchedEnabled.clear();
    commands.clear();
  }

  HWND popup() {
    return CreateWindowExA(0, "STATIC", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance(), nullptr);
  }
};

TEST_F(UserQueue, PostedMessagesComeFirstThenQuitThenTimers) {
  HWND window = popup();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(SetTimer(window, 5, 10, nullptr), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the timer is due now
  PostMessageA(window, WM_USER + 1, 0, 0);
  PostMessageA(window, WM_USER + 2, 0, 0);
  // Posted after both messages and after the timer came due, yet fetched between them: the order
  // depends on the kind of message, not on the time.
  PostQuitMessage(3);

  MSG m{};
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  // WM_QUIT makes GetMessage return FALSE but still fills m, which is where the exit code is read.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  // Fetching WM_QUIT uses it up, so the next call goes on to the timer that has been due since
  // before the posts.
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.hwnd, window);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_EQ(m.lParam, 0);
  SetLastError(0);
  // An invalid window gives -1, which is not FALSE, so a loop that tests only for non-zero would
  // keep running. Clearing the last error first ties the code read below to this call.
  EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(0x12345678), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(UserQueue, ASlowHandlerFindsOneTimerMessageNotABacklog) {
  HWND window = popup();
  ASSERT_NE(SetTimer(window, 1, 100, nullptr), 0u);
  MSG m{};
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  ASSERT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  std::this_thread::sleep_for(std::chrono::milliseconds(450));  // the handler takes four periods
  // 450 ms holds four whole periods of 100 ms. A queue that stored every elapsed period would make
  // this 4.
  int pending = 0;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) pending += m.message == WM_TIMER;
  EXPECT_EQ(pending, 1);
}

TEST_F(UserQueue, TimersReplaceRestartAndCallTheirProcedure) {
  HWND window = popup();
  EXPECT_EQ(SetTimer(window, 1, 0, countTick), 1u);   // 0 ms is clamped, not refused
  EXPECT_EQ(SetTimer(window, 1, 20, countTick), 1u);  // the same (window, id): replaced
  // Without a window the id passed in does not name a timer to replace. Each call makes a new one,
  // and its returned id is the only way to kill it.
  const UINT_PTR first = SetTimer(nullptr, 0, 20, countTick);
  const UINT_PTR second = SetTimer(nullptr, 0, 20, countTick);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  // One timer for (window, 1), set twice, plus the two without a window.
  EXPECT_EQ(currentTimers(), 3u);
  EXPECT_TRUE(KillTimer(nullptr, second));
  EXPECT_FALSE(KillTimer(nullptr, second));
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x12345678), 1, 20, countTick), 0u);

  MSG m{};
  // Two timers are left and both carry countTick, so the checks hold whichever comes due first.
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  ASSERT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(countTick));
  // Dispatching is what calls the procedure. Had GetMessageA called it too, ticks would be 2.
  DispatchMessageA(&m);
  EXPECT_EQ(ticks, 1);
  DestroyWindow(window);  // its timer goes with it
  // Of three timers, second was killed and the window took its own along, which leaves first. The
  // refused SetTimer added nothing.
  EXPECT_EQ(currentTimers(), 1u);
}

TEST_F(UserQueue, PostsFromAnotherThreadWakeTheLoop) {
  HWND window = popup();
  std::thread poster([window] {
    // Gives the main thread time to block inside GetMessageA, so that the post has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessageA(window, WM_CLOSE, 0, 0);
  });
  MSG m{};
  // EXPECT rather than ASSERT, because an early return would destroy a joinable std::thread, and
  // that terminates the process.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(m.hwnd, window);
  poster.join();
}

TEST_F(UserQueue, TimerProceduresRunWhileABoxIsOpen) {
  loadScenario(R"({"boxes": {"dismiss_after_ms": 200}})");
  // The test runs no loop of its own, so any tick counted below was dispatched from inside
  // MessageBoxA.
  ASSERT_NE(SetTimer(nullptr, 0, 10, countTick), 0u);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "Caption", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_GE(ticks, 1);
  EXPECT_EQ(quorvel::sim::boxLines(), std::vector<std::string>{"[Caption] text"});
}

TEST_F(UserQueue, ABoxThatClosesAtOnceStillRunsWhatIsDue) {
  ASSERT_NE(SetTimer(nullptr, 0, 10, countTick), 0u);
  // Three periods of 10 ms go by, but as the timer is not queued once per period, one tick is
  // expected.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // This scenario sets no dismissal time. In the recorded line the null caption becomes Error and
  // the line break a single space.
  EXPECT_EQ(MessageBoxA(nullptr, "line one\r\nline two", nullptr, MB_OK), IDOK);
  EXPECT_EQ(ticks, 1) << "a due timer runs once in the box's last pass";
  EXPECT_EQ(quorvel::sim::boxLines(), std::vector<std::string>{"[Error] line one line two"});
}

TEST_F(UserQueue, QuitDuringABoxEndsTheBoxAndIsLeftForTheOuterLoop) {
  loadScenario(R"({"boxes": {"dismiss_after_ms": 2000}})");
  ASSERT_NE(SetTimer(nullptr, 0, 10, quitTick), 0u);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "Quorvel", MB_OK), IDOK);
  // The quit comes after about 10 ms of the 2000. A loop that ran on would tick again every 10 ms.
  EXPECT_EQ(ticks, 1) << "the box's loop went on after WM_QUIT";
  MSG m{};
  // The box must not swallow the quit: the outer loop still gets it, with the code 7 from
  // quitTick.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 7u);
}

TEST_F(UserQueue, AnOwnedBoxDisablesItsOwnerAndClicksOnItAreLost) {
  ASSERT_NE(registerClass("Quorvel", commandRecorder), 0);
  HWND dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  HWND quit = GetDlgItem(dialog, 105);
  for (bool owned : {true, false}) {
    SCOPED_TRACE(owned ? "owned by the dialog" : "without owner");
    commands.clear();
    watchedEnabled.clear();
    watched = dialog;
    // The click at 50 ms falls inside the box's 250 ms, and the 20 ms timer samples the dialog
    // several times meanwhile.
    loadScenario(R"({"boxes": {"dismiss_after_ms": 250}, "actions": [{"at_ms": 50, "command": 105}]})");
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, watchTick);
    MessageBoxA(owned ? dialog : nullptr, "text", "Quorvel", MB_OK);
    // Stopped before runLoop, so that watchTick does not go on sampling once the box is gone.
    KillTimer(nullptr, timer);
    runLoop(dialog);
    // Must be fatal, since front() on an empty vector is undefined.
    ASSERT_FALSE(watchedEnabled.empty());
    EXPECT_EQ(watchedEnabled.front(), owned ? FALSE : TRUE);
    EXPECT_TRUE(IsWindowEnabled(dialog));
    const std::vector<Seen> clicked{{WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), reinterpret_cast<LPARAM>(quit)}};
    // runLoop has had its chance to deliver anything held back, so an empty list means the click
    // on the disabled owner was dropped, not postponed.
    EXPECT_EQ(commands, owned ? std::vector<Seen>{} : clicked);
  }
}

TEST_F(UserQueue, EscapeClosesTheBoxInFrontNotTheDialog) {
  ASSERT_NE(registerClass("Quorvel", commandRecorder), 0);
  HWND dialog = CreateDialogParamA(instance(), "DIALOG_MAIN", nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  loadScenario(R"({"boxes": {"dismiss_after_ms": 20000}, "actions": [{"at_ms": 30, "key": "Escape"}]})");
  const auto start = std::chrono::steady_clock::now();
  // A box with only an OK button reports IDOK for Escape too, so the return value cannot tell a
  // key from a time-out. The elapsed time below does.
  EXPECT_EQ(MessageBoxA(nullptr, "text", "NG", MB_OK), IDOK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the box waited for its time-out";
  runLoop(dialog);
  // Escape reaching the dialog would have shown up here as a WM_COMMAND with IDCANCEL.
  EXPECT_TRUE(commands.empty());
  // 101 is the first control of DIALOG_MAIN with WS_TABSTOP.
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 101)) << "the dialog's focus comes back";
}

}  // namespace

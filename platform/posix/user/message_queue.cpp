/*
 * Carries messages from posting to dispatch, one queue for each thread. PostMessageA and
 * PostQuitMessage fill a queue under its mutex and wake its owner; input and timers have no lock
 * and belong to the owning thread. getMessageUntil alternates retrieveReady and waitForWork until
 * it has a message, a quit or a passed deadline, while PeekMessageA makes a single pass without
 * waiting. TranslateMessage posts characters back into the queue, and DispatchMessageA ends the
 * path at a timer or window procedure.
 */
#include "user/message_queue.h"

#include <algorithm>

#include "quorvel/machine/driver.h"
#include "quorvel/machine/hooks.h"
#include "user/window_table.h"

namespace quorvel::ui {
namespace {

// Two zeros mean no filter; otherwise both ends are included.
bool inRange(UINT message, const Retrieval& how) {
  if (how.filterMin == 0 && how.filterMax == 0) return true;
  return message >= how.filterMin && message <= how.filterMax;
}

// The handle -1 selects only messages without a window, and null selects everything. A real handle
// must match exactly, so messages for its children do not pass.
bool matches(const MSG& message, const Retrieval& how) {
  if (how.window == reinterpret_cast<HWND>(-1)) {
    if (message.hwnd != nullptr) return false;
  } else if (how.window && message.hwnd != how.window) {
    return false;
  }
  return inRange(message.message, how);
}

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  return m;
}

// Input whose window no longer takes it (gone, or disabled since, say because a box
// opened) is dropped, as a click on a disabled window does nothing.
bool takeInput(ThreadQueue& queue, MSG* message, const Retrieval& how) {
  for (auto it = queue.input.begin(); it != queue.input.end();) {
    // This test comes before the filter, so stale input is erased even by a peek that removes
    // nothing or looks for another window.
    if (!takesInput(it->hwnd)) {
      it = queue.input.erase(it);
      continue;
    }
    if (matches(*it, how)) {
      *message = *it;
      if (how.remove) queue.input.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

// Makes a WM_TIMER for the matching timer that has been due longest; on a tie, the one earlier in
// the list wins. lParam carries the timer's procedure, which DispatchMessageA calls when it is not
// null.
bool takeTimer(ThreadQueue& queue, MSG* message, const Retrieval& how, Clock::time_point now) {
  Timer* chosen = nullptr;
  for (Timer& timer : queue.timers) {
    if (timer.due > now) continue;
    if (how.timersNotFiredSince && timer.lastFired >= *how.timersNotFiredSince) continue;
    MSG probe{};
    probe.hwnd = timer.window;
    probe.message = WM_TIMER;
    if (!matches(probe, how)) continue;
    if (!chosen || timer.due < chosen->due) chosen = &timer;
  }
  if (!chosen) return false;
  *message = makeMessage(chosen->window, WM_TIMER, chosen->id, reinterpret_cast<LPARAM>(chosen->procedure));
  // A peek without removal leaves the timer due, so the next retrieval makes the message again.
  // With a period of 100 ms, a timer due at 100 but taken at 350 is next due at 450, not 200.
  if (how.remove) {
    // The next one counts from now: however late this one is taken, no backlog builds.
    chosen->due = now + std::chrono::milliseconds(chosen->period);
    chosen->lastFired = now;
  }
  return true;
}

}  // namespace

// Created on a thread's first call. Windows share ownership, so a poster on another thread can
// hold the queue while it uses it.
std::shared_ptr<ThreadQueue> currentQueue() {
  thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  return queue;
}

Retrieved retrieveReady(ThreadQueue& queue, MSG* message, const Retrieval& how) {
  {
    // The lock ends with this block, before deliverDueAction runs: the mutex is not recursive, and
    // a post to this thread from there would lock it again.
    std::lock_guard<std::mutex> lock(queue.mutex);
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
      if (!matches(*it, how)) continue;
      *message = *it;
      if (how.remove) queue.posted.erase(it);
      return Retrieved::message;
    }
    // The quit flag ignores the filter and waits only for posted messages that match it.
    if (queue.quitPending) {
      *message = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
      if (how.remove) queue.quitPending = false;
      return Retrieved::quit;
    }
  }
  const Clock::time_point now = Clock::now();
  // The user acts one step at a time: the next action is delivered only once the input
  // of the previous one has been taken, so each finds the windows as the last left them.
  while (queue.input.empty() && machine::deliverDueAction(now)) {
  }
  if (takeInput(queue, message, how)) return Retrieved::message;
  if (takeTimer(queue, message, how, now)) return Retrieved::message;
  return Retrieved::nothing;
}

// Sleeps until the earliest of the deadline, the timers and the next action: with these at 500,
// 200 and 350 ms, until 200. With none of them, only a post or a quit ends the wait.
void waitForWork(ThreadQueue& queue, std::optional<Clock::time_point> deadline) {
  std::optional<Clock::time_point> until = deadline;
  auto earliest = [&until](Clock::time_point t) {
    if (!until || t < *until) until = t;
  };
  for (const Timer& timer : queue.timers) earliest(timer.due);
  // While input is pending, retrieveReady delivers no further action, so an action's due time must
  // not shorten the sleep.
  if (queue.input.empty())
    if (auto action = machine::nextActionDue()) earliest(*action);

  std::unique_lock<std::mutex> lock(queue.mutex);
  // Checked under the lock before sleeping, so a post that arrived after the last retrieval is not
  // missed.
  auto ready = [&queue] { return !queue.posted.empty() || queue.quitPending; };
  if (until)
    queue.wake.wait_until(lock, *until, ready);
  else
    queue.wake.wait(lock, ready);
}

int getMessageUntil(MSG* message, std::optional<Clock::time_point> deadline, const Retrieval& how) {
  std::shared_ptr<ThreadQueue> queue = currentQueue();
  for (;;) {
    switch (retrieveReady(*queue, message, how)) {
      case Retrieved::message:
        return 1;
      case Retrieved::quit:
        return 0;
      case Retrieved::nothing:
        break;
    }
    // Tested after a retrieval, so even a deadline already past yields what is ready. The closing
    // pass of runModalBox relies on this.
    if (deadline && Clock::now() >= *deadline) return -2;
    waitForWork(*queue, deadline);
  }
}

// Looks only in the calling thread's queue, so it must run on the thread that holds the window's
// timers.
void killTimersOf(HWND window) {
  auto& timers = currentQueue()->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [window](const Timer& t) { return t.window == window; }),
               timers.end());
}

// Takes no lock and wakes nobody, so it must run on the window's own thread. Input for a window
// that is missing, foreign or without a queue is dropped silently.
void postInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(window);
  if (!w || w->foreign || !w->queue) return;
  w->queue->input.push_back(makeMessage(window, message, wParam, lParam));
}

}  // namespace quorvel::ui

using namespace quorvel::ui;

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue;
  if (!window) {
    queue = currentQueue();  // a thread message
  } else {
    // The table lock covers the lookup and the copy of the queue pointer, and is released before
    // the queue's mutex is taken, so the two are not held together here.
    std::lock_guard<std::mutex> lock(tableMutex());
    Window* w = findWindow(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Another process's window: the post leaves this process, and nothing of it returns.
    if (w->foreign) return TRUE;
    queue = w->queue;
  }
  if (!queue) return FALSE;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->posted.push_back(makeMessage(window, message, wParam, lParam));
  }
  queue->wake.notify_all();
  return TRUE;
}

// Sets a flag instead of queuing a message: calls made before it is taken merge into one WM_QUIT
// with the last exit code.
void WINAPI PostQuitMessage(int exitCode) {
  std::shared_ptr<ThreadQueue> queue = currentQueue();
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->quitPending = true;
    queue->quitCode = exitCode;
  }
  queue->wake.notify_all();
}

BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // An unknown window gives -1, which is nonzero, so a loop that tests only for nonzero would
  // carry on without a message.
  if (window && window != reinterpret_cast<HWND>(-1) && !windowOrError(window)) return -1;
  Retrieval how;
  how.window = window;
  how.filterMin = filterMin;
  how.filterMax = filterMax;
  // Without a deadline the result is only 1 or 0; -2 cannot occur.
  return getMessageUntil(message, std::nullopt, how) == 1 ? TRUE : FALSE;
}

BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!message) return FALSE;
  if (window && window != reinterpret_cast<HWND>(-1) && !windowOrError(window)) return FALSE;
  Retrieval how;
  how.window = window;
  how.filterMin = filterMin;
  how.filterMax = filterMax;
  how.remove = (removeFlags & PM_REMOVE) != 0;
  // A pending quit counts as a message here: the call returns TRUE with WM_QUIT filled in.
  return retrieveReady(*currentQueue(), message, how) != Retrieved::nothing;
}

BOOL WINAPI TranslateMessage(const MSG* message) {
  if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return FALSE;
  const WPARAM key = message->wParam;
  int character = -1;
  if (key >= 'A' && key <= 'Z')
    character = static_cast<int>(key - 'A' + 'a');  // no Shift in our keyboard
  else if ((key >= '0' && key <= '9') || key == VK_SPACE)
    character = static_cast<int>(key);
  else if (key == VK_RETURN)
    character = '\r';
  else if (key == VK_ESCAPE)
    character = 0x1B;
  else if (key == VK_TAB)
    character = '\t';
  else if (key == VK_BACK)
    character = 0x08;
  // The character is posted to the same window as the key, so a later retrieval returns it ahead
  // of any waiting input. Key 'A' becomes WM_CHAR with 'a'; a key with no character posts nothing,
  // yet the call still returns TRUE.
  if (character >= 0)
    PostMessageA(message->hwnd, message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(character),
                 message->lParam);
  return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
  if (!message) return 0;
  if (message->message == WM_TIMER && message->lParam != 0) {
    // A timer with a procedure calls it, not the window procedure.
    reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
    return 0;
  }
  if (!message->hwnd) return 0;  // a thread message has no window to go to
  // The window may have been destroyed since the message was retrieved, so it is looked up again
  // here.
  Window* w = windowOrError(message->hwnd);
  if (!w || w->foreign) return 0;
  return CallWindowProcA(w->procedure, message->hwnd, message->message, message->wParam, message->lParam);
}

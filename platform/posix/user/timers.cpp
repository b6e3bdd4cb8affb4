// SetTimer and KillTimer. A timer only records when it is next due; the queue makes
// its WM_TIMER when a retrieval finds nothing more urgent (see message_queue.cpp).
#include <algorithm>

#include "quorvel/machine/hooks.h"
#include "user/message_queue.h"
#include "user/window_table.h"

using namespace quorvel::ui;

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  long error = 0;
  if (quorvel::machine::injectFault("SetTimer", &error)) {
    SetLastError(error ? static_cast<DWORD>(error) : ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::shared_ptr<ThreadQueue> queue = currentQueue();
  if (window) {
    Window* w = windowOrError(window);
    if (!w) return 0;
    if (w->foreign || w->queue != queue) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(elapse);

  auto& timers = queue->timers;
  auto existing = std::find_if(timers.begin(), timers.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id && (window || id != 0); });
  if (existing != timers.end()) {
    // The same timer again: restarted with the new period and procedure.
    existing->period = elapse;
    existing->procedure = procedure;
    existing->due = due;
    return window ? (id ? id : 1) : id;
  }
  if (!window) {
    // A thread timer that matches none gets an identifier of its own.
    auto taken = [&](UINT_PTR candidate) {
      return std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return !t.window && t.id == candidate; });
    };
    do {
      id = queue->nextThreadTimerId--;
      if (queue->nextThreadTimerId == 0) queue->nextThreadTimerId = 0x7FFF;
    } while (taken(id));
  }
  Timer timer;
  timer.window = window;
  timer.id = id;
  timer.period = elapse;
  timer.procedure = procedure;
  timer.due = due;
  timers.push_back(timer);
  return window ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  auto& timers = currentQueue()->timers;
  auto it =
      std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  timers.erase(it);
  return TRUE;
}

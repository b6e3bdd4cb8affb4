// One message queue per thread: posted messages, the quit flag, input, and timers
// whose WM_TIMER is made only when a retrieval finds nothing more urgent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "quorvel/posix/winuser.h"

namespace quorvel::ui {

using Clock = std::chrono::steady_clock;

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  TIMERPROC procedure = nullptr;
  Clock::time_point due{};
  Clock::time_point lastFired{};  // epoch until the first WM_TIMER
};

struct ThreadQueue {
  // Posted messages and the quit flag may come from any thread.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<MSG> posted;
  bool quitPending = false;
  int quitCode = 0;
  // Only the owning thread touches these.
  std::deque<MSG> input;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 0x7FFF;
};

std::shared_ptr<ThreadQueue> currentQueue();

struct Retrieval {
  HWND window = nullptr;  // filter; null for every window of the thread
  UINT filterMin = 0;
  UINT filterMax = 0;
  bool remove = true;
  // When set, a timer that has fired since this moment is not ready again: the final
  // pass of a closing box lets every due timer run once, never over and over.
  std::optional<Clock::time_point> timersNotFiredSince;
};

enum class Retrieved { message, quit, nothing };

// Takes what is ready now, in the order posted, quit, input, timers; never waits.
Retrieved retrieveReady(ThreadQueue& queue, MSG* message, const Retrieval& how);
// Sleeps until something may be ready: a post, a timer or a scenario action falling
// due, or `deadline`.
void waitForWork(ThreadQueue& queue, std::optional<Clock::time_point> deadline);

// GetMessageA with an optional deadline: 1 for a message, 0 for WM_QUIT, -2 when the
// deadline passed with nothing ready.
int getMessageUntil(MSG* message, std::optional<Clock::time_point> deadline, const Retrieval& how);

void killTimersOf(HWND window);

}  // namespace quorvel::ui

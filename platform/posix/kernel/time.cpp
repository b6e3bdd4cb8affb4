// Sleep and GetTickCount over the host's clocks.
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "quorvel/posix/winbase.h"

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    // Windows gives up the rest of the time slice; so do we.
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) {
      timespec day{86400, 0};
      nanosleep(&day, nullptr);
    }
  }
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal handler must not cut the sleep short: Windows has no such thing.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

DWORD WINAPI GetTickCount(void) {
  // Milliseconds since the machine started, counting time spent suspended as Windows
  // does; the 32-bit result wraps after 49.7 days, which callers of this call expect.
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const std::uint64_t ms =
      static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

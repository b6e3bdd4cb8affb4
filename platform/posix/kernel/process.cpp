// The process asking about itself. A POSIX build runs at the host's own width, so it is
// never the 32-bit guest of a 64-bit system that IsWow64Process reports.
#include "quorvel/posix/winbase.h"

namespace {
// Windows' pseudo handle for the current process is (HANDLE)-1.
HANDLE const currentProcess = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1));
}  // namespace

HANDLE WINAPI GetCurrentProcess(void) { return currentProcess; }

BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64) {
  if (process != currentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!wow64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *wow64 = FALSE;
  return TRUE;
}

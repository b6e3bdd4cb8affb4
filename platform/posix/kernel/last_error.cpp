// The thread's last error. Windows keeps one slot per thread, shared by the kernel,
// the user interface and Windows Sockets (WSAGetLastError reads the same slot).
#include "quorvel/posix/winbase.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError(void) { return lastError; }

void WINAPI SetLastError(DWORD error) { lastError = error; }

// WSAStartup, WSACleanup and the last-error pair.
#include <cstring>

#include "quorvel/posix/winbase.h"
#include "quorvel/posix/winsock.h"
#include "sockets/call_entry.h"
#include "sockets/fault.h"

using namespace quorvel::sockets;

namespace {
constexpr WORD highestVersion = MAKEWORD(2, 2);

// The version the caller is to use: what it asked for, within what we have (1.0, 1.1,
// 2.0, 2.1, 2.2). Zero when we cannot serve the request.
WORD grantedVersion(WORD requested) {
  const BYTE major = LOBYTE(requested);
  const BYTE minor = HIBYTE(requested);
  if (major == 0) return 0;
  if (major == 1) return MAKEWORD(1, minor > 1 ? 1 : minor);
  if (major == 2 && minor <= 2) return requested;
  return highestVersion;
}
}  // namespace

// Unlike every other call, WSAStartup returns its error instead of setting it.
int WSAAPI WSAStartup(WORD versionRequested, LPWSADATA data) {
  int code = 0;
  if (faultFor("WSAStartup", WSASYSNOTREADY, &code)) return code;
  if (data == nullptr) return WSAEFAULT;

  std::memset(data, 0, sizeof *data);
  const WORD granted = grantedVersion(versionRequested);
  data->wVersion = granted != 0 ? granted : highestVersion;
  data->wHighVersion = highestVersion;
  std::strcpy(data->szDescription, "WinSock 2.0");
  std::strcpy(data->szSystemStatus, "Running");
  if (granted == 0) return WSAVERNOTSUPPORTED;

  addStartup();
  return 0;
}

int WSAAPI WSACleanup(void) {
  int code = 0;
  if (faultFor("WSACleanup", WSAENETDOWN, &code)) return failWith(code);
  if (!removeStartup()) return failWith(WSANOTINITIALISED);
  return 0;
}

// Windows keeps one last-error slot per thread for the kernel and for sockets alike.
int WSAAPI WSAGetLastError(void) { return static_cast<int>(GetLastError()); }

void WSAAPI WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

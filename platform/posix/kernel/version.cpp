// The version the machine runs, as it installed it (quorvel/machine/system.h).
#include <cstring>

#include "quorvel/machine/system.h"
#include "quorvel/posix/winbase.h"

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  // The caller sets the size field before the call. A larger size passes too, but only the fields
  // of the basic record are filled.
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const quorvel::machine::SystemInfo& s = quorvel::machine::systemInfo();
  info->dwMajorVersion = s.major;
  info->dwMinorVersion = s.minor;
  info->dwBuildNumber = s.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  // An all-zero buffer reads as an empty string, meaning no service pack.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

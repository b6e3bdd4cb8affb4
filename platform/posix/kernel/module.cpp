// GetModuleFileNameA for the program itself: the host's path of the running binary.
#include <unistd.h>

#include <cstring>

#include "quorvel/posix/winbase.h"

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (module || !buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // As Windows does: a path that does not fit is cut to size - 1 characters and
  // NUL-terminated, the result is size and the error ERROR_INSUFFICIENT_BUFFER.
  if (static_cast<DWORD>(length) >= size) {
    std::memcpy(buffer, path, size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, path, static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

/*
 * Runs the opening checks of a socket call and records the error itself, so a caller that gets
 * false or null only has to return its failure value.
 */
#include "sockets/call_entry.h"

#include "sockets/fault.h"

namespace quorvel::sockets {

int failWith(int code) {
  WSASetLastError(code);
  return SOCKET_ERROR;
}

bool enterCall(const char* name, int faultCode) {
  int code = 0;
  // Asked before the startup check, so a fault's code wins over WSANOTINITIALISED.
  if (faultFor(name, faultCode, &code)) {
    failWith(code);
    return false;
  }
  if (!startupOpen()) {
    failWith(WSANOTINITIALISED);
    return false;
  }
  return true;
}

EntryRef enterCall(const char* name, int faultCode, SOCKET s) {
  if (!enterCall(name, faultCode)) return nullptr;
  EntryRef entry = findSocket(s);
  if (entry == nullptr) failWith(WSAENOTSOCK);
  return entry;
}

}  // namespace quorvel::sockets

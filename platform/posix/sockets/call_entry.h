// How every Winsock call begins and how it fails.
#pragma once

#include "quorvel/posix/winsock.h"
#include "sockets/socket_table.h"

namespace quorvel::sockets {

// Fails the Windows way: the code goes to the thread's last error, the call returns
// SOCKET_ERROR.
int failWith(int code);

// The checks a call makes before it does anything: an injected fault (`faultCode` when
// the scenario names no code), then WSANOTINITIALISED. False after setting the error.
bool enterCall(const char* name, int faultCode);
// The same, and then the handle: null after setting the error (WSAENOTSOCK for a handle
// that is not, or no longer, a socket).
EntryRef enterCall(const char* name, int faultCode, SOCKET s);

}  // namespace quorvel::sockets

// Whether a Winsock call is to fail on purpose. The simulation's scenario decides; the
// layer's own tests may answer in its place, so they need no scenario file.
//
// Every socket call asks, by its own name, before it does anything else. A fault fails
// the call the Windows way with the scenario's code, or, when it names none:
//   WSAStartup   WSASYSNOTREADY (returned, as WSAStartup returns all its errors)
//   socket       WSAEMFILE           connect      WSAECONNREFUSED
//   setsockopt   WSAENOPROTOOPT      getsockopt   WSAENOPROTOOPT
//   send, recv   WSAECONNRESET       closesocket  WSAENETDOWN
//   WSACleanup   WSAENETDOWN         bind, listen, accept, getsockname, shutdown: WSAENETDOWN
// A failed call changes nothing: closesocket leaves the socket open, WSACleanup the count.
#pragma once

namespace quorvel::sockets {

using FaultSource = bool (*)(const char* call, long* error);

// nullptr hands the decision back to the simulation.
void setFaultSource(FaultSource source);

// True when `call` is to fail now; `code` then receives the scenario's code, or
// `defaultCode` when the scenario names none.
bool faultFor(const char* call, int defaultCode, int* code);

}  // namespace quorvel::sockets

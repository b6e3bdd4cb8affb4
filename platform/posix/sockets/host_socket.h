// The host's side of Windows Sockets: POSIX sockets behind plain types, so that the
// Winsock side never sees a POSIX header and the POSIX side never sees a Winsock name.
// Every call that fails returns -1 and leaves the errno value in *error; addresses and
// ports are in network byte order, as both APIs keep them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::sockets::host {

enum class Kind { stream, datagram };

struct MessageFlags {
  bool outOfBand = false;
  bool peek = false;
  bool dontRoute = false;
  bool waitAll = false;
};

enum class Option {
  reuseAddress,
  keepAlive,
  dontRoute,
  broadcast,
  outOfBandInline,
  sendBuffer,
  receiveBuffer,
  sendTimeoutMs,
  receiveTimeoutMs,
  pendingError,        // read only; the value is an errno
  socketType,          // read only; 1 stream, 2 datagram
  acceptsConnections,  // read only
  noDelay,
};

int openSocket(Kind kind, int protocol, int* error);
void closeSocket(int fd);
// Makes calls blocked on the socket in other threads return.
void wakeBlockedCalls(int fd);

int connectTo(int fd, std::uint32_t address, std::uint16_t port, int* error);
int bindTo(int fd, std::uint32_t address, std::uint16_t port, int* error);
int listenOn(int fd, int backlog, int* error);
int acceptFrom(int fd, std::uint32_t* address, std::uint16_t* port, int* error);
int localAddress(int fd, std::uint32_t* address, std::uint16_t* port, int* error);
int shutdownSocket(int fd, bool receive, bool send, int* error);

// Never raises SIGPIPE. A signal does not cut a call short, and a time-out set on the
// socket still counts from the first try.
long sendBytes(int fd, const char* data, std::size_t length, MessageFlags flags, int* error);
long receiveBytes(int fd, char* data, std::size_t length, MessageFlags flags, int* error);

int setOption(int fd, Option option, std::uint32_t value, int* error);
int getOption(int fd, Option option, std::uint32_t* value, int* error);
int setLinger(int fd, bool on, int seconds, int* error);
int getLinger(int fd, bool* on, int* seconds, int* error);

}  // namespace quorvel::sockets::host

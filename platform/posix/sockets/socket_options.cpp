// setsockopt and getsockopt: Windows' option numbers and value forms, translated.
// Values are 4-byte ints (BOOLs, sizes, DWORD milliseconds for the time-outs), except
// SO_LINGER, which takes the 4-byte Windows linger record.
#include <cstring>
#include <optional>

#include "quorvel/posix/winsock.h"
#include "sockets/call_entry.h"
#include "sockets/errno_map.h"
#include "sockets/host_socket.h"

using namespace quorvel::sockets;

namespace {

// Translates Windows socket options into host options and back. Both entry points hold the
// socket's entry for the whole call, split off SO_LINGER because its value is a record, and pass
// every other option through one table keyed by level and name. Setting copies the caller's four
// bytes in and hands them to the host; getting asks the host first and writes the caller's buffer
// and length only on success.
struct KnownOption {
  int level;
  int name;
  host::Option option;
  bool readOnly;
};

// Level and name must both match, since option numbers are only unique within a level. SO_LINGER
// has no row because its value is not a 4-byte number, so it has to be handled before the lookup.
constexpr KnownOption knownOptions[] = {
    {SOL_SOCKET, SO_REUSEADDR, host::Option::reuseAddress, false},
    {SOL_SOCKET, SO_KEEPALIVE, host::Option::keepAlive, false},
    {SOL_SOCKET, SO_DONTROUTE, host::Option::dontRoute, false},
    {SOL_SOCKET, SO_BROADCAST, host::Option::broadcast, false},
    {SOL_SOCKET, SO_OOBINLINE, host::Option::outOfBandInline, false},
    {SOL_SOCKET, SO_SNDBUF, host::Option::sendBuffer, false},
    {SOL_SOCKET, SO_RCVBUF, host::Option::receiveBuffer, false},
    {SOL_SOCKET, SO_SNDTIMEO, host::Option::sendTimeoutMs, false},
    {SOL_SOCKET, SO_RCVTIMEO, host::Option::receiveTimeoutMs, false},
    {SOL_SOCKET, SO_ERROR, host::Option::pendingError, true},
    {SOL_SOCKET, SO_TYPE, host::Option::socketType, true},
    {SOL_SOCKET, SO_ACCEPTCONN, host::Option::acceptsConnections, true},
    {IPPROTO_TCP, TCP_NODELAY, host::Option::noDelay, false},
};

bool knownLevel(int level) { return level == SOL_SOCKET || level == IPPROTO_TCP; }

std::optional<KnownOption> lookup(int level, int name) {
  for (const KnownOption& known : knownOptions) {
    if (known.level == level && known.name == name) return known;
  }
  return std::nullopt;
}

// An option we do not have at a level we know, or a level we do not know.
int unknownOptionError(int level) { return knownLevel(level) ? WSAENOPROTOOPT : WSAEINVAL; }

}  // namespace

int WSAAPI setsockopt(SOCKET s, int level, int name, const char* value, int valueLength) {
  // The entry is a shared owner of the descriptor, so holding it until return keeps the descriptor
  // open even if another thread closes the handle meanwhile.
  EntryRef entry = enterCall("setsockopt", WSAENOPROTOOPT, s);
  if (!entry) return SOCKET_ERROR;
  if (value == nullptr) return failWith(WSAEFAULT);
  int error = 0;

  if (level == SOL_SOCKET && name == SO_LINGER) {
    // A longer buffer is accepted and only its first bytes are read.
    if (valueLength < static_cast<int>(sizeof(linger))) return failWith(WSAEFAULT);
    linger wanted;
    // Copied rather than cast, because a char pointer promises no alignment for the record.
    std::memcpy(&wanted, value, sizeof wanted);
    return host::setLinger(entry->fd, wanted.l_onoff != 0, wanted.l_linger, &error) == 0
               ? 0
               : failWith(wsaCodeForErrno(error, entry->history()));
  }

  const std::optional<KnownOption> known = lookup(level, name);
  // Setting a read-only option fails like an unknown one: SO_TYPE at SOL_SOCKET gives
  // WSAENOPROTOOPT, while a level other than SOL_SOCKET or IPPROTO_TCP gives WSAEINVAL.
  if (!known || known->readOnly) return failWith(unknownOptionError(level));
  if (valueLength < static_cast<int>(sizeof(DWORD))) return failWith(WSAEFAULT);
  DWORD number;
  std::memcpy(&number, value, sizeof number);
  if (host::setOption(entry->fd, known->option, number, &error) != 0) {
    return failWith(wsaCodeForErrno(error, entry->history()));
  }
  return 0;
}

int WSAAPI getsockopt(SOCKET s, int level, int name, char* value, int* valueLength) {
  EntryRef entry = enterCall("getsockopt", WSAENOPROTOOPT, s);
  if (!entry) return SOCKET_ERROR;
  if (value == nullptr || valueLength == nullptr) return failWith(WSAEFAULT);
  int error = 0;

  if (level == SOL_SOCKET && name == SO_LINGER) {
    // The length is the buffer's size on entry and the number of bytes written on return.
    if (*valueLength < static_cast<int>(sizeof(linger))) return failWith(WSAEFAULT);
    bool on = false;
    int seconds = 0;
    if (host::getLinger(entry->fd, &on, &seconds, &error) != 0) {
      return failWith(wsaCodeForErrno(error, entry->history()));
    }
    const linger current{static_cast<u_short>(on ? 1 : 0), static_cast<u_short>(seconds)};
    std::memcpy(value, &current, sizeof current);
    *valueLength = sizeof current;
    return 0;
  }

  const std::optional<KnownOption> known = lookup(level, name);
  // Unlike setsockopt, this lets the read-only options through.
  if (!known) return failWith(unknownOptionError(level));
  if (*valueLength < static_cast<int>(sizeof(DWORD))) return failWith(WSAEFAULT);
  std::uint32_t number = 0;
  if (host::getOption(entry->fd, known->option, &number, &error) != 0) {
    return failWith(wsaCodeForErrno(error, entry->history()));
  }
  // A pending socket error is an errno; the caller wants a Windows Sockets code.
  if (known->option == host::Option::pendingError && number != 0) {
    // The entry's history goes along because the code chosen can depend on whether the socket was
    // connected or shut down for sending.
    number = static_cast<std::uint32_t>(wsaCodeForErrno(static_cast<int>(number), entry->history()));
  }
  const DWORD result = number;
  std::memcpy(value, &result, sizeof result);
  *valueLength = sizeof result;
  return 0;
}

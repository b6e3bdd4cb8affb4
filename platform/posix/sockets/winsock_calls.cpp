// The socket calls: Windows' checks and error codes in front of the host's sockets.
#include <cstring>

#include "quorvel/posix/winsock.h"
#include "sockets/call_entry.h"
#include "sockets/errno_map.h"
#include "sockets/host_socket.h"

using namespace quorvel::sockets;

namespace {

// Puts Windows' argument checks and error codes around the host's socket calls. Most calls fetch
// the socket's entry, reject bad arguments, run the host call and let finishCall turn its result
// and errno into the return value. The entry also carries state from one call to the next:
// connecting, shutting down and a seen reset set flags on it, which later decide error codes or
// make send and recv refuse before reaching the host. Addresses pass through as IPv4 in network
// byte order, without swapping.
constexpr int knownMessageFlags = MSG_OOB | MSG_PEEK | MSG_DONTROUTE | MSG_WAITALL;

// Bits outside the known mask would be dropped here without notice, so send and recv reject them
// first.
host::MessageFlags hostFlags(int flags) {
  host::MessageFlags out;
  out.outOfBand = (flags & MSG_OOB) != 0;
  out.peek = (flags & MSG_PEEK) != 0;
  out.dontRoute = (flags & MSG_DONTROUTE) != 0;
  out.waitAll = (flags & MSG_WAITALL) != 0;
  return out;
}

// Reads an IPv4 address the caller passed; false after setting the error.
bool readAddress(const struct sockaddr* name, int nameLength, sockaddr_in* address) {
  // A name longer than sockaddr_in is accepted; the extra bytes are ignored.
  if (name == nullptr || nameLength < static_cast<int>(sizeof(sockaddr_in))) {
    failWith(WSAEFAULT);
    return false;
  }
  // Copying first means the caller's buffer needs no particular alignment, and the family is then
  // read from our own copy.
  std::memcpy(address, name, sizeof *address);
  if (address->sin_family != AF_INET) {
    failWith(WSAEAFNOSUPPORT);
    return false;
  }
  return true;
}

// Checks nothing itself: the caller must have passed the buffer through roomForAddress first.
void writeAddress(std::uint32_t address, std::uint16_t port, struct sockaddr* name, int* nameLength) {
  // Zeroed so that the padding bytes copied to the caller hold no stack contents.
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = port;
  out.sin_addr.s_addr = address;
  std::memcpy(name, &out, sizeof out);
  *nameLength = sizeof out;
}

// The length is read here as the buffer's capacity; writeAddress later overwrites it with the size
// used.
bool roomForAddress(const struct sockaddr* name, const int* nameLength) {
  return name != nullptr && nameLength != nullptr && *nameLength >= static_cast<int>(sizeof(sockaddr_in));
}

// The outcome of a host call on `entry`; make the host call first, then pass its error
// (an argument list would read `error` before the call had set it). A socket closed while the call was blocked
// fails it with WSAEINTR, as a blocking call cancelled by closesocket does on Windows.
// Once the peer has reset the connection, it stays reset: Linux reports the reset to one
// call and then pretends the stream ended, Windows keeps reporting it.
int finishCall(SocketEntry& entry, long result, int error) {
  // Tested before the result, so even a host call that succeeded reports WSAEINTR once the socket
  // has been closed.
  if (entry.closed) return failWith(WSAEINTR);
  // The cast loses nothing: results are descriptors, zero, or byte counts bounded by the int
  // length the caller gave.
  if (result >= 0) return static_cast<int>(result);
  const int code = wsaCodeForErrno(error, entry.history());
  if (code == WSAECONNRESET) entry.resetSeen = true;
  return failWith(code);
}

}  // namespace

SOCKET WSAAPI socket(int af, int type, int protocol) {
  if (!enterCall("socket", WSAEMFILE)) return INVALID_SOCKET;
  if (af != AF_INET) {
    failWith(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (type != SOCK_STREAM && type != SOCK_DGRAM) {
    failWith(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  const bool stream = type == SOCK_STREAM;
  int error = 0;
  const int fd = host::openSocket(stream ? host::Kind::stream : host::Kind::datagram, protocol, &error);
  if (fd < 0) {
    // No entry exists yet, so the error is mapped with an empty history: never connected, not shut
    // down.
    failWith(wsaCodeForErrno(error, {}));
    return INVALID_SOCKET;
  }
  // From here the table's entry owns the descriptor and closes it when its last user lets go.
  return addSocket(fd, stream);
}

int WSAAPI closesocket(SOCKET s) {
  if (!enterCall("closesocket", WSAENETDOWN)) return SOCKET_ERROR;
  // The handle leaves the table at once, so closing it a second time gives WSAENOTSOCK, although
  // the descriptor stays open while another call still holds the entry.
  if (!closeSocketHandle(s)) return failWith(WSAENOTSOCK);
  return 0;
}

int WSAAPI bind(SOCKET s, const struct sockaddr* name, int nameLength) {
  EntryRef entry = enterCall("bind", WSAENETDOWN, s);
  if (!entry) return SOCKET_ERROR;
  sockaddr_in local;
  if (!readAddress(name, nameLength, &local)) return SOCKET_ERROR;
  int error = 0;
  const int bound = host::bindTo(entry->fd, local.sin_addr.s_addr, local.sin_port, &error);
  return finishCall(*entry, bound, error);
}

int WSAAPI listen(SOCKET s, int backlog) {
  EntryRef entry = enterCall("listen", WSAENETDOWN, s);
  if (!entry) return SOCKET_ERROR;
  // Decided from the entry, so a datagram socket never reaches the host's listen.
  if (!entry->stream) return failWith(WSAEOPNOTSUPP);
  int error = 0;
  const int listening = host::listenOn(entry->fd, backlog, &error);
  return finishCall(*entry, listening, error);
}

SOCKET WSAAPI accept(SOCKET s, struct sockaddr* address, int* addressLength) {
  EntryRef entry = enterCall("accept", WSAENETDOWN, s);
  if (!entry) return INVALID_SOCKET;
  // A null address means the caller does not want the peer's, and the length is then ignored. The
  // check comes before the host call because a failure afterwards would lose a connection already
  // taken from the queue.
  if (address != nullptr && !roomForAddress(address, addressLength)) {
    failWith(WSAEFAULT);
    return INVALID_SOCKET;
  }
  std::uint32_t peerAddress = 0;
  std::uint16_t peerPort = 0;
  int error = 0;
  const int fd = host::acceptFrom(entry->fd, &peerAddress, &peerPort, &error);
  // The new descriptor has no entry to own it yet, and finishCall will report failure for a closed
  // listener, so it has to be closed by hand.
  if (fd >= 0 && entry->closed) host::closeSocket(fd);
  if (finishCall(*entry, fd, error) == SOCKET_ERROR) return INVALID_SOCKET;

  // Marked as a connected stream from the start, since it will never go through connect.
  const SOCKET accepted = addSocket(fd, true, true);
  if (address != nullptr) writeAddress(peerAddress, peerPort, address, addressLength);
  return accepted;
}

int WSAAPI connect(SOCKET s, const struct sockaddr* name, int nameLength) {
  EntryRef entry = enterCall("connect", WSAECONNREFUSED, s);
  if (!entry) return SOCKET_ERROR;
  sockaddr_in peer;
  if (!readAddress(name, nameLength, &peer)) return SOCKET_ERROR;
  // Linux takes 0.0.0.0 for this machine; Windows refuses it as a destination.
  if (peer.sin_addr.s_addr == INADDR_ANY) return failWith(WSAEADDRNOTAVAIL);
  int error = 0;
  const int connected = host::connectTo(entry->fd, peer.sin_addr.s_addr, peer.sin_port, &error);
  const int result = finishCall(*entry, connected, error);
  // Set only on success; a refused attempt leaves the history that error mapping uses unchanged.
  if (result == 0) entry->everConnected = true;
  return result;
}

int WSAAPI getsockname(SOCKET s, struct sockaddr* name, int* nameLength) {
  EntryRef entry = enterCall("getsockname", WSAENETDOWN, s);
  if (!entry) return SOCKET_ERROR;
  if (!roomForAddress(name, nameLength)) return failWith(WSAEFAULT);
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  int error = 0;
  const int found = host::localAddress(entry->fd, &address, &port, &error);
  const int result = finishCall(*entry, found, error);
  // A failed call leaves the caller's buffer and length untouched.
  if (result == 0) writeAddress(address, port, name, nameLength);
  return result;
}

int WSAAPI shutdown(SOCKET s, int how) {
  EntryRef entry = enterCall("shutdown", WSAENETDOWN, s);
  if (!entry) return SOCKET_ERROR;
  if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH) return failWith(WSAEINVAL);
  // Each direction is on unless the other one alone was asked for: SD_SEND gives receive false and
  // send true, SD_BOTH gives true for both.
  const bool receive = how != SD_SEND;
  const bool send = how != SD_RECEIVE;
  int error = 0;
  const int done = host::shutdownSocket(entry->fd, receive, send, &error);
  const int result = finishCall(*entry, done, error);
  // The flags follow the host's success, because send and recv refuse with WSAESHUTDOWN as soon as
  // they are set.
  if (result == 0) {
    if (receive) entry->receiveShutDown = true;
    if (send) entry->sendShutDown = true;
  }
  return result;
}

int WSAAPI send(SOCKET s, const char* buffer, int length, int flags) {
  EntryRef entry = enterCall("send", WSAECONNRESET, s);
  if (!entry) return SOCKET_ERROR;
  // Must come before the cast to size_t, which would turn -1 into an enormous length.
  if (length < 0) return failWith(WSAEINVAL);
  if ((flags & ~knownMessageFlags) != 0) return failWith(WSAEOPNOTSUPP);
  if (entry->sendShutDown) return failWith(WSAESHUTDOWN);
  int error = 0;
  const long sent = host::sendBytes(entry->fd, buffer, static_cast<std::size_t>(length), hostFlags(flags), &error);
  return finishCall(*entry, sent, error);
}

int WSAAPI recv(SOCKET s, char* buffer, int length, int flags) {
  EntryRef entry = enterCall("recv", WSAECONNRESET, s);
  if (!entry) return SOCKET_ERROR;
  if (length < 0) return failWith(WSAEINVAL);
  if ((flags & ~knownMessageFlags) != 0) return failWith(WSAEOPNOTSUPP);
  // Linux reports end of stream after our own SHUT_RD; Windows refuses the call.
  if (entry->receiveShutDown) return failWith(WSAESHUTDOWN);
  // The flag may come from a failed send as well as from an earlier recv, since finishCall sets it
  // for either.
  if (entry->resetSeen) return failWith(WSAECONNRESET);
  int error = 0;
  const long received =
      host::receiveBytes(entry->fd, buffer, static_cast<std::size_t>(length), hostFlags(flags), &error);
  return finishCall(*entry, received, error);
}

// POSIX sockets for the Winsock layer. This is the one file of the layer that includes
// the host's socket headers.
#include "sockets/host_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace quorvel::sockets::host {
namespace {

using Clock = std::chrono::steady_clock;

// Must run straight after the failing call, before anything else can overwrite errno.
int failed(int* error) {
  *error = errno;
  return -1;
}

// Port and address are stored unchanged, so both must already be in network byte order.
sockaddr_in inetAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = port;
  a.sin_addr.s_addr = address;
  return a;
}

int messageFlags(MessageFlags flags) {
  return (flags.outOfBand ? MSG_OOB : 0) | (flags.peek ? MSG_PEEK : 0) | (flags.dontRoute ? MSG_DONTROUTE : 0) |
         (flags.waitAll ? MSG_WAITALL : 0);
}

// tv_usec has to stay below a million, so 2,500,000 microseconds become 2 seconds and 500,000
// microseconds.
timeval toTimeval(std::chrono::microseconds span) {
  return timeval{static_cast<time_t>(span.count() / 1000000), static_cast<suseconds_t>(span.count() % 1000000)};
}

// Windows has no signals to interrupt a blocking call, so a call that a signal handler
// interrupted is made again. The socket's time-out keeps counting from the first try:
// the kernel restarts it on every call, so the option is lowered to what is left and
// put back afterwards.
template <typename Call>
long withoutInterruptions(int fd, int timeoutName, Call call) {
  const Clock::time_point start = Clock::now();
  timeval original{};
  bool knowTimeout = false;
  bool lowered = false;
  long result;
  for (;;) {
    result = call();
    if (result >= 0 || errno != EINTR) break;
    // Read once, and before the option is first lowered: a later read would return the shortened
    // time-out and lose the value to put back. Calls that are never interrupted skip this extra
    // system call.
    if (!knowTimeout) {
      socklen_t size = sizeof original;
      // If the time-out cannot be read it is taken as none, and the call is simply repeated.
      if (getsockopt(fd, SOL_SOCKET, timeoutName, &original, &size) != 0) original = timeval{};
      knowTimeout = true;
    }
    if (original.tv_sec == 0 && original.tv_usec == 0) continue;  // waits for ever
    const auto limit = std::chrono::seconds(original.tv_sec) + std::chrono::microseconds(original.tv_usec);
    // Measured from the first try against the original limit. With a limit of 5 s, a signal after
    // 2 s leaves 3 s, and another one a second later leaves 2 s.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(limit - (Clock::now() - start));
    // Zero must not reach setsockopt, where it would mean no time-out and the next try could block
    // for ever. The result is still -1 from the interrupted call, so the caller sees a failure
    // with EAGAIN.
    if (left.count() <= 0) {
      errno = EAGAIN;  // what the kernel says when the time-out runs out
      break;
    }
    const timeval rest = toTimeval(left);
    setsockopt(fd, SOL_SOCKET, timeoutName, &rest, sizeof rest);
    lowered = true;
  }
  if (lowered) {
    // The caller reads errno after this function returns, and restoring the option could change
    // it.
    const int saved = errno;
    setsockopt(fd, SOL_SOCKET, timeoutName, &original, sizeof original);
    errno = saved;
  }
  return result;
}

struct OptionName {
  int level;
  int name;
};

OptionName optionName(Option option) {
  switch (option) {
    case Option::reuseAddress:
      return {SOL_SOCKET, SO_REUSEADDR};
    case Option::keepAlive:
      return {SOL_SOCKET, SO_KEEPALIVE};
    case Option::dontRoute:
      return {SOL_SOCKET, SO_DONTROUTE};
    case Option::broadcast:
      return {SOL_SOCKET, SO_BROADCAST};
    case Option::outOfBandInline:
      return {SOL_SOCKET, SO_OOBINLINE};
    case Option::sendBuffer:
      return {SOL_SOCKET, SO_SNDBUF};
    case Option::receiveBuffer:
      return {SOL_SOCKET, SO_RCVBUF};
    case Option::sendTimeoutMs:
      return {SOL_SOCKET, SO_SNDTIMEO};
    case Option::receiveTimeoutMs:
      return {SOL_SOCKET, SO_RCVTIMEO};
    case Option::pendingError:
      return {SOL_SOCKET, SO_ERROR};
    case Option::socketType:
      return {SOL_SOCKET, SO_TYPE};
    case Option::acceptsConnections:
      return {SOL_SOCKET, SO_ACCEPTCONN};
    case Option::noDelay:
      return {IPPROTO_TCP, TCP_NODELAY};
  }
  // Reached only for a value outside the cases above; -1 names no option, so the kernel is left to
  // refuse it.
  return {SOL_SOCKET, -1};
}

bool isTimeout(Option option) { return option == Option::sendTimeoutMs || option == Option::receiveTimeoutMs; }

}  // namespace

int openSocket(Kind kind, int protocol, int* error) {
  const int type = kind == Kind::stream ? SOCK_STREAM : SOCK_DGRAM;
  // Not inherited by programs we start: the tool never hands a socket to a child.
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
  return fd >= 0 ? fd : failed(error);
}

void closeSocket(int fd) { ::close(fd); }

// Makes calls blocked on the socket return while the descriptor stays open, so its number cannot
// be reused for another file under a thread still using it. Releasing it is left to closeSocket.
void wakeBlockedCalls(int fd) { ::shutdown(fd, SHUT_RDWR); }

int connectTo(int fd, std::uint32_t address, std::uint16_t port, int* error) {
  const sockaddr_in peer = inetAddress(address, port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) return 0;
  // Calling connect again would report EALREADY or EISCONN rather than the outcome, so an
  // interrupted attempt is waited for instead of repeated.
  if (errno != EINTR) return failed(error);
  // The kernel goes on connecting after a signal; wait for the outcome as Windows would.
  pollfd wait{fd, POLLOUT, 0};
  while (::poll(&wait, 1, -1) < 0) {
    if (errno != EINTR) return failed(error);
  }
  int outcome = 0;
  socklen_t size = sizeof outcome;
  // Becoming writable only says that the attempt has ended; SO_ERROR says how. A failed connection
  // is reported in outcome and not in errno, which is why failed() is not used for it.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &outcome, &size) != 0) return failed(error);
  if (outcome == 0) return 0;
  *error = outcome;
  return -1;
}

int bindTo(int fd, std::uint32_t address, std::uint16_t port, int* error) {
  const sockaddr_in local = inetAddress(address, port);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : failed(error);
}

int listenOn(int fd, int backlog, int* error) { return ::listen(fd, backlog) == 0 ? 0 : failed(error); }

int acceptFrom(int fd, std::uint32_t* address, std::uint16_t* port, int* error) {
  for (;;) {
    // Set up afresh for each try, because accept4 uses size both as the room available and as the
    // length it wrote.
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    // An accepted socket does not inherit the close-on-exec flag from the listening one, so it is
    // asked for again here.
    const int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (accepted >= 0) {
      *address = peer.sin_addr.s_addr;
      *port = peer.sin_port;
      return accepted;
    }
    if (errno != EINTR) return failed(error);
  }
}

// After a bind to port 0 this tells which port the kernel chose. Address and port come back in
// network byte order, the same form bindTo takes.
int localAddress(int fd, std::uint32_t* address, std::uint16_t* port, int* error) {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return failed(error);
  *address = local.sin_addr.s_addr;
  *port = local.sin_port;
  return 0;
}

int shutdownSocket(int fd, bool receive, bool send, int* error) {
  // SHUT_WR is what remains when receive is false, so callers must set at least one of the two
  // flags.
  const int how = receive && send ? SHUT_RDWR : receive ? SHUT_RD : SHUT_WR;
  return ::shutdown(fd, how) == 0 ? 0 : failed(error);
}

long sendBytes(int fd, const char* data, std::size_t length, MessageFlags flags, int* error) {
  // Without MSG_NOSIGNAL, sending on a stream whose connection is gone would raise SIGPIPE, which
  // by default ends the process; with it the call fails with EPIPE.
  const int posixFlags = messageFlags(flags) | MSG_NOSIGNAL;
  const long sent = withoutInterruptions(fd, SO_SNDTIMEO, [&] { return ::send(fd, data, length, posixFlags); });
  // The count may be smaller than length; sending the rest is up to the caller.
  return sent >= 0 ? sent : failed(error);
}

long receiveBytes(int fd, char* data, std::size_t length, MessageFlags flags, int* error) {
  const int posixFlags = messageFlags(flags);
  const long received = withoutInterruptions(fd, SO_RCVTIMEO, [&] { return ::recv(fd, data, length, posixFlags); });
  // Zero is a success here: on a stream it means that the peer has finished sending, unless length
  // was zero.
  return received >= 0 ? received : failed(error);
}

int setOption(int fd, Option option, std::uint32_t value, int* error) {
  const OptionName name = optionName(option);
  if (isTimeout(option)) {
    // Windows passes milliseconds in a DWORD; the kernel wants a timeval. 0 is "for ever" in both.
    const timeval span = toTimeval(std::chrono::milliseconds(value));
    return ::setsockopt(fd, name.level, name.name, &span, sizeof span) == 0 ? 0 : failed(error);
  }
  // The remaining options all travel as an int, switches as well as buffer sizes.
  const int number = static_cast<int>(value);
  return ::setsockopt(fd, name.level, name.name, &number, sizeof number) == 0 ? 0 : failed(error);
}

int getOption(int fd, Option option, std::uint32_t* value, int* error) {
  const OptionName name = optionName(option);
  // Time-outs need their own branch because the kernel fills a timeval, not an int. For example, 1
  // s and 249,600 microseconds give 1000 + 250 = 1250 ms.
  if (isTimeout(option)) {
    timeval span{};
    socklen_t size = sizeof span;
    if (::getsockopt(fd, name.level, name.name, &span, &size) != 0) return failed(error);
    // The kernel keeps time-outs in clock ticks; round back to the nearest millisecond.
    *value = static_cast<std::uint32_t>(span.tv_sec * 1000 + (span.tv_usec + 500) / 1000);
    return 0;
  }
  int number = 0;
  socklen_t size = sizeof number;
  if (::getsockopt(fd, name.level, name.name, &number, &size) != 0) return failed(error);
  *value = static_cast<std::uint32_t>(number);
  return 0;
}

// Turned on with zero seconds, this makes closing a TCP socket drop unsent data and reset the
// connection.
int setLinger(int fd, bool on, int seconds, int* error) {
  const ::linger value{on ? 1 : 0, seconds};
  return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : failed(error);
}

int getLinger(int fd, bool* on, int* seconds, int* error) {
  ::linger value{};
  socklen_t size = sizeof value;
  if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &value, &size) != 0) return failed(error);
  *on = value.l_onoff != 0;
  *seconds = value.l_linger;
  return 0;
}

}  // namespace quorvel::sockets::host

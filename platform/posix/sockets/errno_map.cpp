// errno to Windows Sockets codes. <cerrno> shares no name with winsock.h, so both fit here.
#include "sockets/errno_map.h"

#include <cerrno>

#include "quorvel/posix/winsock.h"

namespace quorvel::sockets {

int wsaCodeForErrno(int errnoValue, SocketHistory history) {
  switch (errnoValue) {
    // Linux says EPIPE for three different things that Windows tells apart. A socket
    // that was connected and not shut down by us gets EPIPE when the peer has reset
    // the connection after its FIN (the kernel reports the reset that way in CLOSE_WAIT);
    // Windows calls the same event a reset by the peer, so we say WSAECONNRESET.
    case EPIPE:
      if (!history.everConnected) return WSAENOTCONN;
      if (history.sendShutDown) return WSAESHUTDOWN;
      return WSAECONNRESET;
    // Our sockets are always blocking, so "try again" can only mean that the time-out
    // set with SO_RCVTIMEO or SO_SNDTIMEO ran out.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return WSAETIMEDOUT;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case ECONNRESET:
      return WSAECONNRESET;
    case ECONNABORTED:
      return WSAECONNABORTED;
    case ENOTCONN:
      return WSAENOTCONN;
    case ESHUTDOWN:
      return WSAESHUTDOWN;
    case EISCONN:
      return WSAEISCONN;
    case EALREADY:
      return WSAEALREADY;
    case EINPROGRESS:
      return WSAEINPROGRESS;
    // A stale descriptor is a stale handle to Windows.
    case EBADF:
    case ENOTSOCK:
      return WSAENOTSOCK;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case ENETDOWN:
      return WSAENETDOWN;
    case ENETRESET:
      return WSAENETRESET;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    case EHOSTDOWN:
      return WSAEHOSTDOWN;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EAFNOSUPPORT:
      return WSAEAFNOSUPPORT;
    case EPROTONOSUPPORT:
      return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
      return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
      return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
      return WSAEPFNOSUPPORT;
    case EINVAL:
      return WSAEINVAL;
    case EFAULT:
      return WSAEFAULT;
    case EINTR:
      return WSAEINTR;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EDESTADDRREQ:
      return WSAEDESTADDRREQ;
    case EPROTOTYPE:
      return WSAEPROTOTYPE;
    case ENOPROTOOPT:
      return WSAENOPROTOOPT;
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    case ELOOP:
      return WSAELOOP;
    case ENAMETOOLONG:
      return WSAENAMETOOLONG;
    // Windows' catch-all for "the network subsystem failed".
    default:
      return WSAENETDOWN;
  }
}

}  // namespace quorvel::sockets

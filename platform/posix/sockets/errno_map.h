// Which Windows Sockets code a POSIX errno stands for. Some errno values mean different
// things depending on what happened to the socket before, so the caller says that too.
#pragma once

namespace quorvel::sockets {

struct SocketHistory {
  bool everConnected = false;  // connect or accept succeeded on it
  bool sendShutDown = false;   // our own shutdown(SD_SEND or SD_BOTH)
};

int wsaCodeForErrno(int errnoValue, SocketHistory history);

}  // namespace quorvel::sockets

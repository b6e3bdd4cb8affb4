// The process's Windows Sockets state: how many WSAStartup calls are still open, and the
// table from SOCKET handles to host sockets. Handles are our own numbers, never raw file
// descriptors, and a closed handle is not given out again soon, so a stale one is caught.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "quorvel/posix/winsock.h"
#include "sockets/errno_map.h"

namespace quorvel::sockets {

// One open socket. The host descriptor is closed when the last user lets go, so a call
// blocked in another thread never finds its descriptor reused under it.
struct SocketEntry {
  explicit SocketEntry(int descriptor, bool isStream) : fd(descriptor), stream(isStream) {}
  ~SocketEntry();
  SocketEntry(const SocketEntry&) = delete;
  SocketEntry& operator=(const SocketEntry&) = delete;

  SocketHistory history() const { return {everConnected.load(), sendShutDown.load()}; }

  const int fd;
  const bool stream;
  std::atomic<bool> closed{false};  // closesocket or the final WSACleanup has run
  std::atomic<bool> everConnected{false};
  std::atomic<bool> sendShutDown{false};
  std::atomic<bool> receiveShutDown{false};
  std::atomic<bool> resetSeen{false};
};

using EntryRef = std::shared_ptr<SocketEntry>;

bool startupOpen();
void addStartup();
// Returns false when no WSAStartup is open. The final one closes every socket left.
bool removeStartup();

// `connected` for a socket that accept handed over.
SOCKET addSocket(int fd, bool stream, bool connected = false);
EntryRef findSocket(SOCKET s);
// Takes the socket out of the table and wakes its blocked callers; false when unknown.
bool closeSocketHandle(SOCKET s);

}  // namespace quorvel::sockets

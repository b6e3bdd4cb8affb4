// A real TCP peer on 127.0.0.1 for in-process tests: it stands where the companion
// script stands. POSIX sockets only, so this header stays free of both socket worlds.
#pragma once

#include <string>

class LoopbackPeer {
 public:
  LoopbackPeer();  // listens on a free port
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  unsigned short port() const { return port_; }
  // Accepts the tool's connection; false when none came within the time-out.
  bool accept(int timeoutMs = 2000);
  // Everything that arrived until the tool closed or `idleMs` passed without a byte.
  std::string receiveAll(int idleMs = 300);
  void sendText(const std::string& text);
  void closeConnection();
  // A port on which nothing listens, for refused connections.
  static unsigned short closedPort();

 private:
  int listener_ = -1;
  int connection_ = -1;
  unsigned short port_ = 0;
};

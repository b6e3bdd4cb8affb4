/*
 * Plays the far end of the tool's TCP link inside the test process. The constructor listens at
 * once, so a client may connect before accept() is called; accept() must then have succeeded
 * before text is sent or received. Waiting goes through poll, so a tool that never connects or
 * falls silent costs a test a limited time instead of hanging it.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {
sockaddr_in loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}
}  // namespace

LoopbackPeer::LoopbackPeer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system choose a free port; getsockname below writes the chosen one back into
  // address.
  sockaddr_in address = loopback(0);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 1) != 0)
    throw std::runtime_error("loopback peer cannot listen");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

LoopbackPeer::~LoopbackPeer() {
  closeConnection();
  if (listener_ >= 0) ::close(listener_);
}

bool LoopbackPeer::accept(int timeoutMs) {
  pollfd waiting{listener_, POLLIN, 0};
  if (::poll(&waiting, 1, timeoutMs) != 1) return false;
  connection_ = ::accept(listener_, nullptr, nullptr);
  return connection_ >= 0;
}

std::string LoopbackPeer::receiveAll(int idleMs) {
  std::string received;
  char chunk[512];
  for (;;) {
    pollfd waiting{connection_, POLLIN, 0};
    // The wait starts afresh for each chunk, so idleMs limits the silence, not the whole time.
    if (::poll(&waiting, 1, idleMs) != 1) break;
    ssize_t count = ::recv(connection_, chunk, sizeof chunk, 0);
    // 0 means the tool closed its side, a negative count an error; what came before is still
    // returned.
    if (count <= 0) break;
    received.append(chunk, static_cast<size_t>(count));
  }
  return received;
}

// Without MSG_NOSIGNAL, writing to a connection the tool has closed could end the test process
// with SIGPIPE.
void LoopbackPeer::sendText(const std::string& text) { ::send(connection_, text.data(), text.size(), MSG_NOSIGNAL); }

void LoopbackPeer::closeConnection() {
  if (connection_ >= 0) ::close(connection_);
  // With -1 stored, the destructor's call after a test's own closes nothing twice.
  connection_ = -1;
}

unsigned short LoopbackPeer::closedPort() {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);  // bound but never listening, then released: connecting is refused
  return ntohs(address.sin_port);
}

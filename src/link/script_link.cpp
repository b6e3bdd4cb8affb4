#include "link/script_link.h"

#include <cstring>

#include "lifecycle/report_error.h"

namespace {
constexpr DWORD sendTimeoutMs = 5000;
constexpr DWORD receiveTimeoutMs = 10000;
}  // namespace

ScriptLink scriptLink = {INVALID_SOCKET, 1};

void reportSocketError(const char* label) {
  // Read the code first: the box runs a message loop whose ticks may touch the socket.
  int code = WSAGetLastError();
  char text[128];
  wsprintfA(text, "%s error: %d", label, code);
  reportError(text);
}

int openLink(ULONG address, USHORT port) {
  WSADATA data;
  int started = WSAStartup(MAKEWORD(2, 0), &data);
  if (started != 0) {
    // WSAStartup hands its error back directly; make it the one the box reads.
    WSASetLastError(started);
    reportSocketError("WSAStartup()");
    return 0;
  }

  scriptLink.handle = socket(AF_INET, SOCK_STREAM, 0);
  if (scriptLink.handle == INVALID_SOCKET) {
    reportSocketError("socket()");
    return 0;
  }

  sockaddr_in peer;
  std::memset(&peer, 0, sizeof peer);
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(address);
  if (connect(scriptLink.handle, reinterpret_cast<const sockaddr*>(&peer), 16) == SOCKET_ERROR) {
    reportSocketError("connect()");
    return 0;
  }

  DWORD timeout = sendTimeoutMs;
  if (setsockopt(scriptLink.handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) ==
      SOCKET_ERROR) {
    reportSocketError("setsockopt(SO_SNDTIMEO)");
    return 0;
  }
  timeout = receiveTimeoutMs;
  if (setsockopt(scriptLink.handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) ==
      SOCKET_ERROR) {
    reportSocketError("setsockopt(SO_RCVTIMEO)");
    return 0;
  }
  // A failure above undoes nothing: the process ends right after it.
  return 1;
}

int sendText(const char* text) {
  int length = static_cast<int>(std::strlen(text));
  // A short send still counts as sent; the protocol's lines are far below any
  // socket buffer, so the rest is not sent again.
  if (send(scriptLink.handle, text, length, 0) != SOCKET_ERROR) return 1;
  if (scriptLink.sendErrorArmed) {
    scriptLink.sendErrorArmed = 0;
    reportSocketError("send()");
  }
  return 0;
}

int receiveReply(char* buffer, int capacity) {
  if (recv(scriptLink.handle, buffer, capacity, 0) != SOCKET_ERROR) return 1;
  // A script that stops answering ends the tool through its caller, and there is no
  // label for a receive report, so a failed receive is never shown: it needs no
  // once-only flag as a send does.
  return 0;
}

int closeLink() {
  if (closesocket(scriptLink.handle) == SOCKET_ERROR) {
    reportSocketError("closesocket()");
    return 0;
  }
  scriptLink.handle = INVALID_SOCKET;
  if (WSACleanup() == SOCKET_ERROR) {
    reportSocketError("WSACleanup()");
    return 0;
  }
  return 1;
}

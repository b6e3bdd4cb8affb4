// The one TCP connection to the companion script. It adds no framing or buffering:
// callers hand it whole lines and take back whatever one receive delivers.
#pragma once

#include "quorvel/win.h"

struct ScriptLink {
  SOCKET handle;
  int sendErrorArmed;  // a failed send is reported only while this is set
};

extern ScriptLink scriptLink;

// Connects to address:port (address in host byte order) with the send and receive
// time-outs set. 1 when connected; 0 after the failure has been shown.
int openLink(ULONG address, USHORT port);
// One send of the whole text without its NUL; only SOCKET_ERROR is a failure.
int sendText(const char* text);
// One receive of at most `capacity` bytes; 0 bytes (the script closed) is a success.
int receiveReply(char* buffer, int capacity);
// Closes the socket, then Windows Sockets. 1 on success; 0 after the box.
int closeLink();
// "<label> error: <code>" with the code of the call that just failed.
void reportSocketError(const char* label);

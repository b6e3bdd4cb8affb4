// Windows Sockets as the tool sees it: the Winsock names, values and layouts of 64-bit
// Windows, answered by POSIX sockets inside the layer.
//
// The records live in a namespace of their own and are brought out by name, so that they
// never share a mangled name with the host's own sockaddr; the calls have C++ linkage for
// the same reason, so they cannot stand in for the C library's socket functions.
// A translation unit includes either this header or the host's socket headers, never both.
#pragma once

#include "quorvel/posix/windef.h"

// The BSD short names. u_long is left out on purpose: Windows makes it 32 bits, the C
// library's <sys/types.h> makes it 64, and a tool source may see both; ULONG says it plainly.
typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

// ---- startup ---------------------------------------------------------------------------
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

namespace quorvel::winsock {

// 64-bit order: the small fields come before the strings (size 408).
struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
};

// ---- addresses ---------------------------------------------------------------------------
struct in_addr {
  union {
    struct {
      u_char s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      u_short s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;
  } S_un;
};

struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  USHORT sin_family;
  u_short sin_port;         // network byte order
  struct in_addr sin_addr;  // network byte order
  char sin_zero[8];
};

struct linger {
  u_short l_onoff;
  u_short l_linger;  // seconds
};

}  // namespace quorvel::winsock

using quorvel::winsock::in_addr;
using quorvel::winsock::linger;
using quorvel::winsock::sockaddr;
using quorvel::winsock::sockaddr_in;

typedef quorvel::winsock::WSAData WSADATA;
typedef WSADATA* LPWSADATA;
typedef struct in_addr IN_ADDR, *PIN_ADDR, *LPIN_ADDR;
typedef struct sockaddr SOCKADDR, *PSOCKADDR, *LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;
typedef struct linger LINGER, *PLINGER, *LPLINGER;

#define s_addr S_un.S_addr

static_assert(sizeof(WSADATA) == 408, "WSADATA must have the 64-bit Windows layout");
static_assert(sizeof(sockaddr_in) == 16 && sizeof(sockaddr) == 16, "sockaddr sizes");

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET

#define SOCK_STREAM 1
#define SOCK_DGRAM 2

#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_BROADCAST ((ULONG)0xffffffff)
#define INADDR_NONE 0xffffffff

#define SOMAXCONN 0x7fffffff

// ---- options (Windows numbers; the layer translates them) ---------------------------------
#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDLOWAT 0x1003
#define SO_RCVLOWAT 0x1004
#define SO_SNDTIMEO 0x1005  // a DWORD of milliseconds, 0 = wait for ever
#define SO_RCVTIMEO 0x1006  // the same
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define MSG_WAITALL 0x8

#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

// ---- error codes ----------------------------------------------------------------------------
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETOOMANYREFS 10059
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAENOTEMPTY 10066
#define WSAEPROCLIM 10067
#define WSAEUSERS 10068
#define WSAEDQUOT 10069
#define WSAESTALE 10070
#define WSAEREMOTE 10071
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAEDISCON 10101
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004
#define WSANO_ADDRESS WSANO_DATA

// ---- calls ----------------------------------------------------------------------------------
#define WSAAPI

int WSAAPI WSAStartup(WORD versionRequested, LPWSADATA data);
int WSAAPI WSACleanup(void);
int WSAAPI WSAGetLastError(void);
void WSAAPI WSASetLastError(int error);

SOCKET WSAAPI socket(int af, int type, int protocol);
int WSAAPI closesocket(SOCKET s);
int WSAAPI bind(SOCKET s, const struct sockaddr* name, int nameLength);
int WSAAPI listen(SOCKET s, int backlog);
SOCKET WSAAPI accept(SOCKET s, struct sockaddr* address, int* addressLength);
int WSAAPI connect(SOCKET s, const struct sockaddr* name, int nameLength);
int WSAAPI getsockname(SOCKET s, struct sockaddr* name, int* nameLength);
int WSAAPI shutdown(SOCKET s, int how);
int WSAAPI setsockopt(SOCKET s, int level, int name, const char* value, int valueLength);
int WSAAPI getsockopt(SOCKET s, int level, int name, char* value, int* valueLength);
int WSAAPI send(SOCKET s, const char* buffer, int length, int flags);
int WSAAPI recv(SOCKET s, char* buffer, int length, int flags);

u_short WSAAPI htons(u_short value);
u_short WSAAPI ntohs(u_short value);
ULONG WSAAPI htonl(ULONG value);
ULONG WSAAPI ntohl(ULONG value);
ULONG WSAAPI inet_addr(const char* text);

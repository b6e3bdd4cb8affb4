// Byte order and the dotted-address parser. None of these needs WSAStartup.
#include <cstdint>

#include "quorvel/posix/winsock.h"

namespace {

constexpr bool hostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// One part of a dotted address, in C notation: 0x1f hex, 017 octal, else decimal.
// Returns false for an empty part, a foreign character or a value past 32 bits.
bool parsePart(const char*& text, std::uint64_t* value) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  } else if (text[0] == '0') {
    base = 8;
  }
  const char* start = text;
  std::uint64_t result = 0;
  for (;; ++text) {
    int digit;
    const char c = *text;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    if (digit >= base) return false;
    result = result * base + digit;
    if (result > 0xffffffffu) return false;
  }
  if (text == start) return false;  // an empty part, or "0x" alone
  *value = result;
  return true;
}

}  // namespace

u_short WSAAPI htons(u_short value) { return hostIsBigEndian ? value : __builtin_bswap16(value); }
u_short WSAAPI ntohs(u_short value) { return htons(value); }
ULONG WSAAPI htonl(ULONG value) { return hostIsBigEndian ? value : __builtin_bswap32(value); }
ULONG WSAAPI ntohl(ULONG value) { return htonl(value); }

// "a.b.c.d", and the older short forms "a.b.c" (c fills 16 bits), "a.b" (b fills 24) and
// "a" (32 bits), each part in decimal, octal or hex. INADDR_NONE for anything else.
ULONG WSAAPI inet_addr(const char* text) {
  if (text == nullptr) return INADDR_NONE;
  std::uint64_t parts[4];
  int count = 0;
  for (;;) {
    if (count == 4 || !parsePart(text, &parts[count])) return INADDR_NONE;
    ++count;
    if (*text == '\0') break;
    if (*text != '.') return INADDR_NONE;
    ++text;
  }
  std::uint64_t address = 0;
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 0xff) return INADDR_NONE;
    address |= parts[i] << (24 - 8 * i);
  }
  const std::uint64_t lastLimit = 0xffffffffu >> (8 * (count - 1));
  if (parts[count - 1] > lastLimit) return INADDR_NONE;
  address |= parts[count - 1];
  return htonl(static_cast<ULONG>(address));
}

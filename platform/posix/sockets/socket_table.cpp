#include "sockets/socket_table.h"

#include <map>
#include <mutex>

#include "sockets/host_socket.h"

namespace quorvel::sockets {
namespace {

// Windows hands out socket handles as small multiples of four; we do the same, and
// count upwards so that a closed handle stays invalid.
constexpr SOCKET firstHandle = 0x100;
constexpr SOCKET handleStep = 4;

struct Table {
  std::mutex lock;
  int startups = 0;
  SOCKET next = firstHandle;
  std::map<SOCKET, EntryRef> sockets;
};

Table& table() {
  static Table* instance = new Table;  // never destroyed: sockets may be used while statics die
  return *instance;
}

void release(EntryRef entry) {
  entry->closed = true;
  // Another thread still inside a call on it: make that call return now.
  if (entry.use_count() > 1) host::wakeBlockedCalls(entry->fd);
}

}  // namespace

SocketEntry::~SocketEntry() { host::closeSocket(fd); }

bool startupOpen() {
  Table& t = table();
  std::lock_guard guard(t.lock);
  return t.startups > 0;
}

void addStartup() {
  Table& t = table();
  std::lock_guard guard(t.lock);
  ++t.startups;
}

bool removeStartup() {
  Table& t = table();
  std::map<SOCKET, EntryRef> left;
  {
    std::lock_guard guard(t.lock);
    if (t.startups == 0) return false;
    if (--t.startups == 0) left.swap(t.sockets);
  }
  for (auto& [handle, entry] : left) release(std::move(entry));
  return true;
}

SOCKET addSocket(int fd, bool stream, bool connected) {
  auto entry = std::make_shared<SocketEntry>(fd, stream);
  entry->everConnected = connected;
  Table& t = table();
  std::lock_guard guard(t.lock);
  SOCKET handle = t.next;
  while (t.sockets.count(handle) != 0) handle += handleStep;
  t.next = handle + handleStep;
  t.sockets.emplace(handle, std::move(entry));
  return handle;
}

EntryRef findSocket(SOCKET s) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.sockets.find(s);
  return it == t.sockets.end() ? nullptr : it->second;
}

bool closeSocketHandle(SOCKET s) {
  EntryRef entry;
  {
    Table& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.sockets.find(s);
    if (it == t.sockets.end()) return false;
    entry = std::move(it->second);
    t.sockets.erase(it);
  }
  release(std::move(entry));
  return true;
}

}  // namespace quorvel::sockets

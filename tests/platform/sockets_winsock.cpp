// Windows Sockets over loopback, with real peers inside the test: the codes the tool
// shows in its boxes, time-outs, peer and own shutdowns, handles, startup counting and
// injected faults.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/posix/winbase.h"
#include "quorvel/posix/winsock.h"
#include "sockets/fault.h"

namespace {

// Both ends of one loopback connection, made with the API under test.
struct Connection {
  // The struct holds plain handles and has no destructor, so leaving scope closes nothing; sockets
  // a test keeps open last until the fixture's WSACleanup.
  SOCKET listener = INVALID_SOCKET;
  SOCKET client = INVALID_SOCKET;
  SOCKET server = INVALID_SOCKET;
};

// Takes the port in host order and stores both port and address in network order. Port 0 asks bind
// to pick a free port.
sockaddr_in loopback(u_short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binds to port 0 and asks getsockname which port the system chose, so tests never compete for a
// fixed number. The port comes back in host order, ready for loopback(); the caller owns the
// socket.
SOCKET listenOnLoopback(u_short* port) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(0);
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(s, SOMAXCONN), 0);
  // In and out: the room available on entry, the size of the address on return.
  int length = sizeof address;
  EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
  *port = ntohs(address.sin_port);
  return s;
}

// Runs on one thread without deadlock: the listener's backlog completes the connection, so connect
// returns before accept is called. The listener stays open beside the two ends.
Connection connectPair() {
  Connection c;
  u_short port = 0;
  c.listener = listenOnLoopback(&port);
  c.client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const sockaddr_in address = loopback(port);
  EXPECT_EQ(connect(c.client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << WSAGetLastError();
  c.server = accept(c.listener, nullptr, nullptr);
  EXPECT_NE(c.server, INVALID_SOCKET);
  return c;
}

// Winsock takes a time-out as a DWORD of milliseconds, where Linux takes a timeval. The option is
// SO_RCVTIMEO or SO_SNDTIMEO; the result is setsockopt's own, so failureOf can read it.
int setTimeout(SOCKET s, int option, DWORD milliseconds) {
  return setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&milliseconds), sizeof milliseconds);
}

// The code a failing call left behind, or 0 when it did not fail.
int failureOf(int result) { return result == SOCKET_ERROR ? WSAGetLastError() : 0; }

// These tests make their own faults; whatever scenario another test left loaded is kept
// out while they run.
bool noFaults(const char*, long*) { return false; }

// For tests that do not use the fixture: keeps faults out for the life of the object, so it must
// be declared before the first socket call.
struct FaultsOff {
  FaultsOff() { quorvel::sockets::setFaultSource(noFaults); }
  ~FaultsOff() { quorvel::sockets::setFaultSource(nullptr); }
};

class WinsockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before WSAStartup because startup itself can be made to fail by a fault source.
    quorvel::sockets::setFaultSource(noFaults);
    WSADATA data;
    // Raises the startup count to one for the test body; TearDown takes it back. A test that
    // starts up again must clean up as often itself.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
  }
  void TearDown() override {
    // A test may have installed its own source; left in place, it could make the cleanup below
    // fail with an injected code and leave the sockets open.
    quorvel::sockets::setFaultSource(noFaults);
    EXPECT_EQ(WSACleanup(), 0);  // also closes whatever a test left open
    quorvel::sockets::setFaultSource(nullptr);
  }
};

TEST_F(WinsockTest, StartupReportsVersionTwoPointZero) {
  WSADATA data;
  // Fills the structure with a nonzero pattern, so a field the call forgets to write cannot pass
  // by happening to be zero.
  std::memset(&data, 0x5a, sizeof data);
  // The major version is the low byte and the minor the high one: 0x0002 is 2.0, while 0x0202
  // below is 2.2, the highest on offer.
  ASSERT_EQ(WSAStartup(0x0002, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0002);
  EXPECT_EQ(data.wHighVersion, 0x0202);
  EXPECT_STREQ(data.szDescription, "WinSock 2.0");
  EXPECT_STREQ(data.szSystemStatus, "Running");
  // The 64-bit Windows layout: four 16-bit fields and a pointer make 16 bytes, then 257 characters
  // of description put the status at 16 + 257 = 273.
  EXPECT_EQ(offsetof(WSADATA, szDescription), 16u);
  EXPECT_EQ(offsetof(WSADATA, szSystemStatus), 273u);
  EXPECT_EQ(WSACleanup(), 0);

  // The two refused startups are not paired with a cleanup; only a successful one is.
  EXPECT_EQ(WSAStartup(0x0002, nullptr), WSAEFAULT);
  EXPECT_EQ(WSAStartup(MAKEWORD(0, 9), &data), WSAVERNOTSUPPORTED);  // errors come back directly
  // Asking for more than is supported succeeds and is answered with the highest version, 2.2.
  EXPECT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
  EXPECT_EQ(data.wVersion, 0x0202);
  EXPECT_EQ(WSACleanup(), 0);
}

TEST_F(WinsockTest, BytesFlowBothWaysAndRecvTakesAtMostItsCapacity) {
  const Connection c = connectPair();
  const char line[] = "anim 0 0 0 0\r\n";
  // One less than the array's size leaves out the terminating NUL, so 14 bytes go out. The zeroed
  // receive buffer supplies the terminator for the string comparison.
  ASSERT_EQ(send(c.client, line, sizeof line - 1, 0), static_cast<int>(sizeof line - 1));
  char got[64] = {};
  ASSERT_EQ(recv(c.server, got, sizeof line - 1, MSG_WAITALL), static_cast<int>(sizeof line - 1));
  EXPECT_STREQ(got, line);

  ASSERT_EQ(send(c.server, "0123456789", 10, 0), 10);
  char first[4];
  // TCP keeps no message borders and may deliver in pieces; MSG_WAITALL waits until all four bytes
  // are there, which makes the count exact.
  ASSERT_EQ(recv(c.client, first, sizeof first, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(first, 4), "0123");
  char rest[16];
  // Without MSG_WAITALL the call returns what is waiting, 10 - 4 = 6 bytes, and does not hold out
  // for the full 16.
  ASSERT_EQ(recv(c.client, rest, sizeof rest, 0), 6) << "the rest waits for the next recv";
  EXPECT_EQ(std::string(rest, 6), "456789");
}

TEST_F(WinsockTest, RefusedConnectIsWsaeconnrefused) {
  u_short port = 0;
  // Opening and closing a listener yields a port number that was free a moment ago, where a fixed
  // number might be in use on the machine.
  const SOCKET probe = listenOnLoopback(&port);
  ASSERT_EQ(closesocket(probe), 0);  // nobody listens there now

  const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  EXPECT_EQ(failureOf(connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address)), WSAECONNREFUSED);
}

TEST_F(WinsockTest, ReceiveTimeOutGivenInMillisecondsIsWsaetimedout) {
  const Connection c = connectPair();
  ASSERT_EQ(setTimeout(c.client, SO_RCVTIMEO, 200), 0);
  DWORD stored = 0;
  int length = sizeof stored;
  ASSERT_EQ(getsockopt(c.client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&stored), &length), 0);
  EXPECT_EQ(stored, 200u);
  EXPECT_EQ(length, 4);

  char buffer[16];
  EXPECT_EQ(failureOf(recv(c.client, buffer, sizeof buffer, 0)), WSAETIMEDOUT);
}

// Does nothing, but has to be installed: the default action of SIGUSR1 would end the process.
void onSignal(int) {}

TEST_F(WinsockTest, SignalsDoNotCutABlockingReceiveShort) {
  // A handler without SA_RESTART, like one that turns Ctrl+C into WM_CLOSE.
  struct sigaction action {};
  action.sa_handler = onSignal;
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  const Connection c = connectPair();
  ASSERT_EQ(setTimeout(c.client, SO_RCVTIMEO, 300), 0);
  // Taken here, on the thread that will block; inside the lambda pthread_self would name the
  // pinger.
  const pthread_t receiver = pthread_self();
  std::atomic<bool> done{false};
  std::thread pinger([&] {
    // A signal every 10 ms puts about 30 of them into the 300 ms receive. The bound of 400 ends
    // the thread after some four seconds even if the receive never returns.
    for (int i = 0; i < 400 && !done; ++i) {
      pthread_kill(receiver, SIGUSR1);
      Sleep(10);
    }
  });
  char buffer[16];
  const int code = failureOf(recv(c.client, buffer, sizeof buffer, 0));
  done = true;
  // The pinger must be finished before the old action is restored, or a late signal could meet the
  // default action and end the process.
  pinger.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(code, WSAETIMEDOUT) << "not WSAEINTR: Windows has no signals";
  DWORD stored = 0;
  int length = sizeof stored;
  getsockopt(c.client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&stored), &length);
  EXPECT_EQ(stored, 300u) << "the time-out is put back after the call";
}

TEST_F(WinsockTest, PeerCloseGivesEndOfStreamThenAResetOnSend) {
  const Connection c = connectPair();
  ASSERT_EQ(closesocket(c.server), 0);
  char buffer[16];
  EXPECT_EQ(recv(c.client, buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(recv(c.client, buffer, sizeof buffer, 0), 0) << "and again: the end of the stream stays";

  // The first lines still go out; the peer answers them with a reset.
  ASSERT_EQ(send(c.client, "cam\r\n", 5, 0), 5);
  int code = 0;
  // The reset arrives some time after the send that provoked it, so sends are repeated for up to
  // 200 x 5 ms, about a second. If none fails, code stays 0 and the check below reports it.
  for (int attempt = 0; attempt < 200 && code == 0; ++attempt) {
    code = failureOf(send(c.client, "cam\r\n", 5, 0));
    if (code == 0) Sleep(5);
  }
  EXPECT_EQ(code, WSAECONNRESET);
  // A plain Linux socket would answer later sends with EPIPE; the Windows code has to be kept and
  // repeated.
  EXPECT_EQ(failureOf(send(c.client, "cam\r\n", 5, 0)), WSAECONNRESET) << "the reset stays";
}

TEST_F(WinsockTest, ResetByPeerStaysResetForRecv) {
  const Connection c = connectPair();
  const linger abortive{1, 0};  // close with a reset instead of a FIN
  ASSERT_EQ(setsockopt(c.server, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive), 0);
  ASSERT_EQ(closesocket(c.server), 0);
  char buffer[16];
  EXPECT_EQ(failureOf(recv(c.client, buffer, sizeof buffer, 0)), WSAECONNRESET);
  EXPECT_EQ(failureOf(recv(c.client, buffer, sizeof buffer, 0)), WSAECONNRESET) << "Linux would say 0 here";
}

TEST_F(WinsockTest, OwnShutdownRefusesTheClosedDirection) {
  const Connection c = connectPair();
  ASSERT_EQ(shutdown(c.client, SD_SEND), 0);
  EXPECT_EQ(failureOf(send(c.client, "x", 1, 0)), WSAESHUTDOWN);
  char buffer[4];
  // Only the sending half is closed: the peer reads the end of the stream, while its own direction
  // stays open.
  EXPECT_EQ(recv(c.server, buffer, sizeof buffer, 0), 0) << "the peer sees the FIN";

  ASSERT_EQ(shutdown(c.server, SD_RECEIVE), 0);
  EXPECT_EQ(failureOf(recv(c.server, buffer, sizeof buffer, 0)), WSAESHUTDOWN);
  // The valid values are 0, 1 and 2 (SD_RECEIVE, SD_SEND, SD_BOTH), so 7 is refused as an
  // argument, whatever state the socket is in.
  EXPECT_EQ(failureOf(shutdown(c.server, 7)), WSAEINVAL);
}

TEST_F(WinsockTest, NeverConnectedSocketIsWsaenotconn) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  char buffer[4];
  EXPECT_EQ(failureOf(send(s, "x", 1, 0)), WSAENOTCONN);  // Linux says EPIPE
  EXPECT_EQ(failureOf(recv(s, buffer, sizeof buffer, 0)), WSAENOTCONN);
}

TEST_F(WinsockTest, ClosedOrUnknownHandleIsWsaenotsock) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  ASSERT_EQ(closesocket(s), 0);
  char buffer[4];
  const DWORD ms = 100;
  // Three kinds of bad handle: one just closed, a small number that could be an open Linux
  // descriptor and must not pass for a socket, and one that was never handed out.
  for (SOCKET handle : {s, static_cast<SOCKET>(3), static_cast<SOCKET>(0x7777)}) {
    EXPECT_EQ(failureOf(send(handle, "x", 1, 0)), WSAENOTSOCK) << handle;
    EXPECT_EQ(failureOf(recv(handle, buffer, sizeof buffer, 0)), WSAENOTSOCK) << handle;
    EXPECT_EQ(failureOf(setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms)),
              WSAENOTSOCK);
    EXPECT_EQ(failureOf(closesocket(handle)), WSAENOTSOCK) << handle;
  }
  const SOCKET next = socket(AF_INET, SOCK_STREAM, 0);
  // Were the number reused at once, code still holding the old handle would reach somebody else's
  // socket.
  EXPECT_NE(next, s) << "a closed handle is not handed out again at once";
}

TEST_F(WinsockTest, APartialSendCounts) {
  const Connection c = connectPair();  // the server never reads
  ASSERT_EQ(setTimeout(c.client, SO_SNDTIMEO, 200), 0);
  // 64 << 20 is 67,108,864 bytes, meant to be far more than the buffers of both ends take while
  // nobody reads.
  const std::vector<char> block(64 << 20, 'b');
  // The call fills the buffers, blocks, and gives up when the send time-out strikes. Since some
  // bytes were already accepted, it returns their count instead of WSAETIMEDOUT.
  const int sent = send(c.client, block.data(), static_cast<int>(block.size()), 0);
  EXPECT_GT(sent, 0) << WSAGetLastError();
  EXPECT_LT(sent, static_cast<int>(block.size()));
}

TEST_F(WinsockTest, OptionsSpeakWindowsNumbersAndForms) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  const BOOL on = TRUE;
  EXPECT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on), 0);
  DWORD value = 0;
  int length = sizeof value;
  EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&value), &length), 0);
  EXPECT_EQ(value, static_cast<DWORD>(SOCK_STREAM));

  // Each row is a setsockopt call with one thing wrong: the length, the option's name, its
  // direction or the level. All pass the same valid value.
  struct Row {
    int level, name, length, expected;
  };
  const Row rows[] = {
      {SOL_SOCKET, SO_SNDTIMEO, 2, WSAEFAULT},  // too short for a DWORD
      {SOL_SOCKET, 0x7abc, 4, WSAENOPROTOOPT},
      {SOL_SOCKET, SO_ERROR, 4, WSAENOPROTOOPT},  // read only
      {0x1234, SO_SNDTIMEO, 4, WSAEINVAL},
  };
  for (const Row& row : rows) {
    const DWORD ms = 5000;
    EXPECT_EQ(failureOf(setsockopt(s, row.level, row.name, reinterpret_cast<const char*>(&ms), row.length)),
              row.expected)
        << row.level << "/" << row.name;
  }
}

// Whether the thread (its id set once it runs) is found asleep in a system call within
// ten seconds: its state in /proc is S.
bool sleepsInTheKernel(const std::atomic<pid_t>& thread) {
  // The pause sits in the loop's header so that continue, too, waits a millisecond before the next
  // look.
  for (int i = 0; i < 10000; ++i, Sleep(1)) {
    // Zero means the thread has not stored its id yet.
    if (thread == 0) continue;
    std::ifstream stat("/proc/self/task/" + std::to_string(thread.load()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // pid (name) state ...: the name may hold blanks, so the state follows the last ')'.
    const std::size_t close = text.rfind(')');
    // Skips the bracket and a blank: in "17 (a b) S 1" the last ')' is at 7 and the state at 9. S
    // does not say which call the thread sleeps in, so the thread watched should block only in the
    // call of interest.
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S') return true;
  }
  return false;
}

TEST_F(WinsockTest, ClosingASocketWakesACallBlockedOnIt) {
  const Connection c = connectPair();
  // Only a safety net: a recv that is not woken would wait this long.
  ASSERT_EQ(setTimeout(c.client, SO_RCVTIMEO, 20000), 0);
  std::promise<int> outcome;
  std::future<int> code = outcome.get_future();
  std::atomic<pid_t> receiverId{0};
  std::thread receiver([&] {
    // The entries in /proc/self/task are named by kernel thread id, which a pthread_t is not.
    receiverId = static_cast<pid_t>(syscall(SYS_gettid));
    char buffer[16];
    // The code is read on this thread because the last error is kept per thread; the promise
    // carries it to the test.
    outcome.set_value(failureOf(recv(c.client, buffer, sizeof buffer, 0)));
  });
  // The close must find the call blocked, not come before it: wait until the thread
  // sleeps in the kernel (bounded; a busy machine may take its time to get there).
  ASSERT_TRUE(sleepsInTheKernel(receiverId)) << "the receiver never blocked";
  ASSERT_EQ(closesocket(c.client), 0);
  // A deadlock check, not a speed check: woken, the call returns at once.
  const bool woken = code.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Ends in any case, since the 20 s time-out frees a receive the close did not wake. That limit
  // is well above the 5 s wait, so a time-out cannot be mistaken for a wake-up.
  receiver.join();
  EXPECT_TRUE(woken) << "closesocket left the blocked recv waiting for its time-out";
  EXPECT_EQ(code.get(), WSAEINTR);
}

TEST_F(WinsockTest, LastErrorBelongsToTheThread) {
  // A known value in this thread's slot; the other thread's WSAENOTCONN must leave it alone.
  WSASetLastError(0);
  std::thread other([] {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    char buffer[4];
    EXPECT_EQ(failureOf(recv(s, buffer, sizeof buffer, 0)), WSAENOTCONN);
  });
  other.join();
  EXPECT_EQ(WSAGetLastError(), 0);
  WSASetLastError(WSAEDISCON);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEDISCON)) << "one slot for the kernel and sockets";
}

// Not a WinsockTest, whose SetUp would already have started Winsock. It relies on the startup
// count being zero when it begins.
TEST(WinsockLifetime, CallsOutsideStartupAreWsanotinitialised) {
  const FaultsOff faultsOff;
  const DWORD ms = 100;
  char buffer[4];
  const sockaddr_in address = loopback(1);
  // Each entry reports failure as SOCKET_ERROR, the one value failureOf recognises, so socket's
  // INVALID_SOCKET is translated. The handle 0x100 need not exist: the missing startup has to be
  // noticed before the handle is looked at, or the code would be WSAENOTSOCK.
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"socket", [] { return socket(AF_INET, SOCK_STREAM, 0) == INVALID_SOCKET ? SOCKET_ERROR : 0; }},
      {"connect", [&] { return connect(0x100, reinterpret_cast<const sockaddr*>(&address), sizeof address); }},
      {"setsockopt", [&] { return setsockopt(0x100, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), 4); }},
      {"send", [] { return send(0x100, "x", 1, 0); }},
      {"recv", [&] { return recv(0x100, buffer, sizeof buffer, 0); }},
      {"closesocket", [] { return closesocket(0x100); }},
      {"WSACleanup", [] { return WSACleanup(); }},
  };
  auto expectAllRefused = [&](const char* when) {
    for (const auto& [name, call] : calls) EXPECT_EQ(failureOf(call()), WSANOTINITIALISED) << name << " " << when;
  };
  expectAllRefused("before WSAStartup");

  // Two startups need two cleanups; the final one closes the sockets still open.
  WSADATA data;
  // The refused WSACleanup in the table must not have lowered the count, or these two startups
  // would not need two cleanups.
  ASSERT_EQ(WSAStartup(0x0002, &data), 0);
  ASSERT_EQ(WSAStartup(0x0002, &data), 0);
  const SOCKET left = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(left, INVALID_SOCKET);
  ASSERT_EQ(WSACleanup(), 0);
  EXPECT_EQ(failureOf(setsockopt(left, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), 4)), 0)
      << "still open after the first of two cleanups";
  ASSERT_EQ(WSACleanup(), 0);
  expectAllRefused("after the final WSACleanup");

  // Started again so that closesocket gets past the startup check and judges the handle: one from
  // the earlier session must not come back to life.
  ASSERT_EQ(WSAStartup(0x0002, &data), 0);
  EXPECT_EQ(failureOf(closesocket(left)), WSAENOTSOCK) << "the final cleanup closed it";
  EXPECT_EQ(WSACleanup(), 0);
}

// Faults injected by name: the call fails the Windows way, with the scenario's code or
// with the call's own default.
long injectedCode = 0;
// The test changes these two between calls, which redirects the installed source without
// installing it anew.
const char* injectedCall = "";
// Returning false lets the call go ahead. Returning true makes it fail with the code in error,
// where 0 selects the call's own default.
bool injectFor(const char* call, long* error) {
  if (std::strcmp(call, injectedCall) != 0) return false;
  *error = injectedCode;
  return true;
}

TEST_F(WinsockTest, InjectedFaultsFailTheWindowsWay) {
  const Connection c = connectPair();
  ASSERT_EQ(setTimeout(c.server, SO_RCVTIMEO, 2000), 0);  // no hang should a fault not fire
  const DWORD ms = 100;
  char buffer[4];
  const sockaddr_in address = loopback(1);
  struct Row {
    const char* call;
    // What the call reports when the source leaves the code at 0.
    int defaultCode;
    std::function<int()> run;  // the code it failed with, or 0
  };
  const std::vector<Row> rows = {
      {"WSAStartup", WSASYSNOTREADY,
       [] {
         WSADATA data;
         return WSAStartup(0x0002, &data);  // returns its code
       }},
      {"socket", WSAEMFILE, [] { return socket(AF_INET, SOCK_STREAM, 0) == INVALID_SOCKET ? WSAGetLastError() : 0; }},
      {"connect", WSAECONNREFUSED,
       [&] { return failureOf(connect(c.client, reinterpret_cast<const sockaddr*>(&address), sizeof address)); }},
      {"setsockopt", WSAENOPROTOOPT,
       [&] { return failureOf(setsockopt(c.client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), 4)); }},
      {"send", WSAECONNRESET, [&] { return failureOf(send(c.client, "x", 1, 0)); }},
      {"recv", WSAECONNRESET, [&] { return failureOf(recv(c.server, buffer, sizeof buffer, 0)); }},
      {"closesocket", WSAENETDOWN, [&] { return failureOf(closesocket(c.server)); }},
      {"WSACleanup", WSAENETDOWN, [] { return failureOf(WSACleanup()); }},
  };
  // Installed only after the connection and its time-out are set up, since those use the very
  // calls that are about to fail.
  quorvel::sockets::setFaultSource(injectFor);
  // Each call runs twice, first with code 0 for its default and then with 12345, a value passed
  // through as it is. As nothing is really done, the second closesocket or WSACleanup meets the
  // same state as the first.
  for (const Row& row : rows) {
    injectedCall = row.call;
    injectedCode = 0;
    EXPECT_EQ(row.run(), row.defaultCode) << row.call << " without a code";
    injectedCode = 12345;
    EXPECT_EQ(row.run(), 12345) << row.call << " with the scenario's code";
  }
  quorvel::sockets::setFaultSource(noFaults);

  // Nothing happened for real: the connection still works and both handles are open.
  ASSERT_EQ(send(c.client, "y", 1, 0), 1);
  ASSERT_EQ(recv(c.server, buffer, sizeof buffer, 0), 1);
  EXPECT_EQ(buffer[0], 'y');
}

// Pure conversions, which need no WSAStartup and so no fixture.
TEST(WinsockAddresses, ByteOrderAndDottedAddresses) {
  const ULONG loopbackAddress = htonl(INADDR_LOOPBACK);
  const unsigned char expectedBytes[] = {127, 0, 0, 1};
  // Compares the bytes as they lie in memory, most significant first, which holds whatever the
  // byte order of the host.
  EXPECT_EQ(std::memcmp(&loopbackAddress, expectedBytes, 4), 0);
  const u_short port = htons(0x1234);
  const unsigned char portBytes[] = {0x12, 0x34};
  EXPECT_EQ(std::memcmp(&port, portBytes, 2), 0);
  EXPECT_EQ(ntohl(htonl(0xdeadbeef)), 0xdeadbeefu);
  EXPECT_EQ(ntohs(htons(0xbeef)), 0xbeef);

  struct Row {
    const char* text;
    ULONG hostOrder;  // INADDR_NONE when refused
  };
  // With fewer than four parts the last one fills the remaining bytes: in "1.2.300", 300 is
  // 0x012c, giving 0x0102012c. A 0x prefix means hexadecimal and a leading 0 octal, which is why
  // "08" is refused.
  const Row rows[] = {
      {"127.0.0.1", 0x7f000001},   {"10.1.2.3", 0x0a010203},   {"1.2.300", 0x0102012c},    {"127.1", 0x7f000001},
      {"0x7f.0.0.01", 0x7f000001}, {"3232235777", 0xc0a80101}, {"256.0.0.1", INADDR_NONE}, {"1.2.3.4.5", INADDR_NONE},
      {"1..2", INADDR_NONE},       {"", INADDR_NONE},          {"1.2.3.4 ", INADDR_NONE},  {"08.1.1.1", INADDR_NONE},
  };
  for (const Row& row : rows) {
    const ULONG parsed = inet_addr(row.text);
    // inet_addr answers in network order; converting back lets the table show addresses as they
    // read. The refusal value is compared as it stands.
    EXPECT_EQ(parsed == INADDR_NONE ? parsed : ntohl(parsed), row.hostOrder) << "'" << row.text << "'";
  }
}

}  // namespace

/*
 * Checks the tool's script link over real loopback sockets, while a simulation injects Winsock
 * faults and records message boxes as text. The tests compare return values, the bytes that
 * crossed and the recorded boxes. Link state, faults and box lines are globals that ToolTest
 * resets before each test. Within one test they carry over, so a test that connects again must
 * clear the boxes and balance WSAStartup itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lifecycle/shutdown.h"
#include "loopback_peer.h"
#include "tool_fixture.h"

namespace {

class ScriptLinkTest : public ToolTest {};

TEST_F(ScriptLinkTest, RefusedConnectionShowsTheConnectCode) {
  // The address is loopback in host byte order. 10061 is WSAECONNREFUSED, the answer when nothing
  // listens on the port.
  EXPECT_EQ(openLink(0x7F000001, LoopbackPeer::closedPort()), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] connect() error: 10061"});
}

TEST_F(ScriptLinkTest, EachStepOfTheConnectionReportsItsOwnLabel) {
  struct Case {
    const char* call;
    const char* box;
  } cases[] = {
      {"WSAStartup", "[Quorvel] WSAStartup() error: 10091"},
      {"socket", "[Quorvel] socket() error: 10024"},
      {"connect", "[Quorvel] connect() error: 10065"},
      {"setsockopt", "[Quorvel] setsockopt(SO_SNDTIMEO) error: 10042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    LoopbackPeer peer;
    // Only connect names its error; the other faults use the simulation's default for that call,
    // for example 10024 for socket.
    std::string error = std::string(c.call) == "connect" ? ", \"error\": 10065" : "";
    loadScenario(std::string("{\"faults\": [{\"call\": \"") + c.call + "\"" + error + "}]}");
    quorvel::sim::clearBoxLines();
    EXPECT_EQ(openLink(0x7F000001, peer.port()), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
    // The failure undoes nothing; put Windows Sockets back for the next case.
    if (std::string(c.call) != "WSAStartup") WSACleanup();
  }
}

TEST_F(ScriptLinkTest, TheReceiveTimeOutIsSetSecond) {
  LoopbackPeer peer;
  // The first setsockopt call passes and sets the send limit, so failing the second one must
  // produce the SO_RCVTIMEO label.
  loadScenario(R"({"faults": [{"call": "setsockopt", "nth": 2, "error": 10022}]})");
  EXPECT_EQ(openLink(0x7F000001, peer.port()), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] setsockopt(SO_RCVTIMEO) error: 10022"});
  WSACleanup();
}

TEST_F(ScriptLinkTest, ALongAnswerIsTakenInPiecesAndAClosedScriptAnswersEmpty) {
  LoopbackPeer peer;
  ASSERT_EQ(openLink(0x7F000001, peer.port()), 1);
  ASSERT_TRUE(peer.accept());
  peer.sendText("0123456789");
  char buffer[8] = {};
  // Four of the ten bytes are taken and six stay queued. The next call asks for 8 and returns 1
  // with only those six, so the return value does not tell the length.
  ASSERT_EQ(receiveReply(buffer, 4), 1);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  ASSERT_EQ(receiveReply(buffer, 8), 1);
  EXPECT_EQ(std::string(buffer, 6), "456789");
  peer.closeConnection();
  EXPECT_EQ(receiveReply(buffer, 8), 1) << "0 bytes from a closed script count as an answer";
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(closeLink(), 1);
}

TEST_F(ScriptLinkTest, RepeatedSendFailuresShowOneBox) {
  LoopbackPeer peer;
  ASSERT_EQ(openLink(0x7F000001, peer.port()), 1);
  ASSERT_TRUE(peer.accept());
  loadScenario(R"({"faults": [{"call": "send", "count": 0}]})");
  EXPECT_EQ(sendText("cam 1\r\n"), 0);
  EXPECT_EQ(sendText("cam 2\r\n"), 0);
  EXPECT_EQ(sendText("quit\r\n"), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] send() error: 10054"});
  closeLink();
}

TEST_F(ScriptLinkTest, AFailedCloseLeavesWindowsSocketsRunning) {
  LoopbackPeer peer;
  ASSERT_EQ(openLink(0x7F000001, peer.port()), 1);
  loadScenario(R"({"faults": [{"call": "closesocket", "error": 10050}]})");
  EXPECT_EQ(closeLink(), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] closesocket() error: 10050"});
  // Windows Sockets was not shut down: a socket can still be made.
  SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
  // A socket() call after the last WSACleanup would fail, so a valid handle shows that closeLink
  // stopped before that step.
  EXPECT_NE(probe, INVALID_SOCKET);
  closesocket(probe);
  // Balances the WSAStartup that openLink made and the failed close left open.
  WSACleanup();

  loadScenario(R"({"faults": [{"call": "WSACleanup", "error": 10050}]})");
  quorvel::sim::clearBoxLines();
  ASSERT_EQ(openLink(0x7F000001, peer.port()), 1);
  EXPECT_EQ(closeLink(), 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"[Quorvel] WSACleanup() error: 10050"});
}

TEST_F(ScriptLinkTest, ShutdownRunsOnceAndSaysQuitOnce) {
  LoopbackPeer peer;
  ASSERT_EQ(openLink(0x7F000001, peer.port()), 1);
  ASSERT_TRUE(peer.accept());
  peer.sendText("ok\r\n");  // the answer to the quit line, ready before it is asked for
  // The fixture zeroes appState, so these fields must be set first for the null and zero checks
  // below to mean anything.
  appState.captureBytes = 16;
  appState.captureBuffer = static_cast<BYTE*>(std::malloc(16));
  appState.trackerBuffer = static_cast<BYTE*>(std::malloc(16));
  shutdownAll();
  shutdownAll();
  EXPECT_EQ(appState.shutdownDone, 1);
  EXPECT_EQ(appState.captureBuffer, nullptr);
  EXPECT_EQ(appState.trackerBuffer, nullptr);
  EXPECT_EQ(appState.captureBytes, 0);
  EXPECT_EQ(peer.receiveAll(), "quit\r\n");
  EXPECT_TRUE(boxes().empty());
}

}  // namespace

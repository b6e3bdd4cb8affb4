// A fresh user interface and an empty simulated machine for each test, and the loops
// the tests pump messages with.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/sim.h"
#include "quorvel/win.h"
#include "user/reset.h"

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset() {
    quorvel::ui::resetUserInterface();
    quorvel::sim::resetScenario();
    quorvel::sim::clearBoxLines();
  }

  static void loadScenario(const std::string& json) {
    std::string error;
    ASSERT_TRUE(quorvel::sim::loadScenarioText(json, &error)) << error;
    quorvel::sim::restartClock();
  }

  // The tool's loop: IsDialogMessageA first, DispatchMessageA otherwise, until WM_QUIT
  // or until nothing has been ready for `idleMs`. Returns WM_QUIT's code, or -1.
  static int runLoop(HWND dialog, int idleMs = 50, int maxMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    auto idleSince = std::chrono::steady_clock::now();
    MSG message;
    while (std::chrono::steady_clock::now() < end) {
      if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (std::chrono::steady_clock::now() - idleSince > std::chrono::milliseconds(idleMs)) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      idleSince = std::chrono::steady_clock::now();
      if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
      if (dialog && IsDialogMessageA(dialog, &message)) continue;
      DispatchMessageA(&message);
    }
    return -1;
  }

  static HINSTANCE instance() { return reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x400000)); }

  // Registers a dialog class whose procedure hands everything to `procedure`.
  static ATOM registerClass(const char* name, WNDPROC procedure, int windowExtra = DLGWINDOWEXTRA) {
    WNDCLASSA c{};
    c.lpfnWndProc = procedure;
    c.cbWndExtra = windowExtra;
    c.hInstance = instance();
    c.lpszClassName = name;
    return RegisterClassA(&c);
  }
};

// One message as a window procedure saw it.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Seen& o) const { return message == o.message && wParam == o.wParam && lParam == o.lParam; }
};

inline std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{0x" << std::hex << s.message << ", 0x" << s.wParam << ", 0x" << s.lParam << std::dec << "}";
}

// The WM_COMMAND messages that reached a dialog whose class runs commandRecorder.
inline std::vector<Seen> commands;

inline LRESULT CALLBACK commandRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) commands.push_back({message, wParam, lParam});
  return DefDlgProcA(window, message, wParam, lParam);
}

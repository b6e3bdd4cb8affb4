// The simulation's own parts, as the scenario loader hands a checked scenario to them.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "quorvel/posix/winuser.h"
#include "gdi/paint.h"
#include "sim/hooks.h"
#include "sim/system.h"

namespace quorvel::sim {

struct DesktopWindow {
  std::string className;
  std::string title;
  std::array<long, 4> rect{};  // left, top, right, bottom in screen pixels
  std::string id;              // empty when the scenario gives none
  std::vector<DesktopWindow> children;
  gdi::WindowPaint paint;
};

enum class ActionKind { command, select, notify, key, close, move, destroy, screenshot };

struct Action {
  long long atMs = 0;
  ActionKind kind = ActionKind::command;
  long long number = 0;        // command id, select index, notify code
  unsigned virtualKey = 0;     // key
  bool alt = false;            // key: with Alt held
  std::string target;          // move, destroy: a desktop window's id; screenshot: the file
  std::array<long, 4> rect{};  // move
};

struct Fault {
  std::string call;
  long long nth = 1;
  long long count = 1;  // 0: every call from the nth on
  long error = 0;
};

struct Scenario {
  std::vector<DesktopWindow> desktop;
  std::vector<Action> actions;
  std::vector<Fault> faults;
  unsigned long dismissAfterMs = 0;
  SystemInfo system;
};

// Each replaces what it held before.
void installDesktop(const std::vector<DesktopWindow>& windows);
void installActions(std::vector<Action> actions);
void installFaults(std::vector<Fault> faults);
void setBoxDismissAfterMs(unsigned long ms);
void installSystem(const SystemInfo& info);

// The desktop windows by their scenario id; null when gone or never there.
HWND desktopWindowById(const std::string& id);

Clock::time_point clockOrigin();

// The whole simulated screen as the user sees it, written as a PNG; a file that
// cannot be written says so on standard error and the run goes on.
void saveScreenshot(const std::string& path);

}  // namespace quorvel::sim

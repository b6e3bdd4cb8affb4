// The simulation's own parts, as the scenario loader hands a checked scenario to them.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "quorvel/machine/hooks.h"
#include "quorvel/posix/winuser.h"

namespace quorvel::sim {

using Clock = machine::Clock;

struct DesktopWindow {
  std::string className;
  std::string title;
  std::array<long, 4> rect{};  // left, top, right, bottom in screen pixels
  std::string id;              // empty when the scenario gives none
  std::vector<DesktopWindow> children;
};

enum class ActionKind { command, select, notify, key, close, move, destroy };

struct Action {
  long long atMs = 0;
  ActionKind kind = ActionKind::command;
  long long number = 0;        // command id, select index, notify code
  unsigned virtualKey = 0;     // key
  bool alt = false;            // key: with Alt held
  std::string target;          // move, destroy: a desktop window's id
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
};

// Each replaces what it held before.
void installDesktop(const std::vector<DesktopWindow>& windows);
void installActions(std::vector<Action> actions);
void installFaults(std::vector<Fault> faults);
void setBoxDismissAfterMs(unsigned long ms);

// The desktop windows by their scenario id; null when gone or never there.
HWND desktopWindowById(const std::string& id);

Clock::time_point clockOrigin();

// The answers the simulation gives the layer (see quorvel/machine/hooks.h).
std::optional<Clock::time_point> nextActionDue();
bool deliverDueAction(Clock::time_point now);
unsigned long boxDismissAfterMs();
void recordBoxLine(const std::string& line);

// Installs those answers and the cameras in the layer; every entry point of the
// simulation calls it, and only the first call does anything.
void attachToLayer();

}  // namespace quorvel::sim

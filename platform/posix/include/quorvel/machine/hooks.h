// What the layer asks of the machine it runs on, and nothing more: which calls are to
// fail, when the next user action is due and to deliver it, how long a box stays
// open, and where box lines are recorded. A simulated machine installs its answers;
// without one the layer runs as on an idle machine: nothing fails, no user acts,
// boxes close at once. The layer never sees the scenario itself.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quorvel::machine {

using Clock = std::chrono::steady_clock;

struct Hooks {
  // True when this call of `call` (an API name such as "RegisterClassA") is to fail;
  // `error` receives the code for it, 0 when there is none.
  bool (*injectFault)(const char* call, long* error) = nullptr;
  std::optional<Clock::time_point> (*nextActionDue)() = nullptr;
  bool (*deliverDueAction)(Clock::time_point now) = nullptr;
  unsigned long (*boxDismissAfterMs)() = nullptr;
  void (*recordBoxLine)(const std::string& line) = nullptr;
};

// Replaces the installed answers; a null member keeps the idle machine's answer.
void installHooks(const Hooks& hooks);

bool injectFault(const char* call, long* error = nullptr);
// The time of the earliest action not yet delivered, if any.
std::optional<Clock::time_point> nextActionDue();
// Delivers the earliest action whose time has come, acting on the windows as a user
// would. Returns false when none is due.
bool deliverDueAction(Clock::time_point now);
// How long every box stays open before it closes as if OK were clicked.
unsigned long boxDismissAfterMs();
void recordBoxLine(const std::string& line);

}  // namespace quorvel::machine

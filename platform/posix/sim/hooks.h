// What the user interface asks of the simulation, and nothing more: when the next
// user action is due, to deliver it, how long a box stays open, and where box lines
// are recorded. The user interface never sees the scenario itself.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quorvel::sim {

using Clock = std::chrono::steady_clock;

// The time of the earliest action not yet delivered, if any.
std::optional<Clock::time_point> nextActionDue();
// Delivers the earliest action whose time has come, acting on the windows as a user
// would. Returns false when none is due.
bool deliverDueAction(Clock::time_point now);

// How long every box stays open before it closes as if OK were clicked.
unsigned long boxDismissAfterMs();
void recordBoxLine(const std::string& line);

}  // namespace quorvel::sim

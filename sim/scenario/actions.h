// What the simulated user does and when.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "quorvel/machine/hooks.h"

namespace quorvel::sim {

using Clock = machine::Clock;

enum class ActionKind { command, select, notify, key, close, move, destroy, screenshot, light };

struct Action {
  long long atMs = 0;
  ActionKind kind = ActionKind::command;
  long long number = 0;        // command id, select index, notify code, light: the camera
  unsigned virtualKey = 0;     // key
  bool alt = false;            // key: with Alt held
  std::string target;          // move, destroy: a desktop window's id; screenshot: the file;
                               // light: the light keys' JSON text
  std::array<long, 4> rect{};  // move; screenshot: the part of the screen, when crop
  bool crop = false;
};

// Replaces the actions not yet delivered.
void installActions(std::vector<Action> actions);

// The layer's questions (quorvel/machine/hooks.h).
std::optional<Clock::time_point> nextActionDue();
bool deliverDueAction(Clock::time_point now);

}  // namespace quorvel::sim

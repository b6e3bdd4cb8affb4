// The other programs' windows on the simulated desktop.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "quorvel/posix/winuser.h"

namespace quorvel::sim {

struct DesktopWindow {
  std::string className;
  std::string title;
  std::array<long, 4> rect{};  // left, top, right, bottom in screen pixels
  std::string id;              // empty when the scenario gives none
  std::vector<DesktopWindow> children;
};

// Replaces the windows the desktop held before.
void installDesktop(const std::vector<DesktopWindow>& windows);

// The desktop windows by their scenario id; null when gone or never there.
HWND desktopWindowById(const std::string& id);

}  // namespace quorvel::sim

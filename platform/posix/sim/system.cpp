/*
 * Keeps one process-wide system description that installSystem overwrites in place, so a reference
 * from systemInfo stays valid and shows the new values.
 */
#include "sim/system.h"

#include <algorithm>

#include "sim/state.h"

namespace quorvel::sim {
namespace {
SystemInfo& current() {
  static SystemInfo info;
  return info;
}
}  // namespace

void installSystem(const SystemInfo& info) { current() = info; }

const SystemInfo& systemInfo() { return current(); }

bool classMissing(const std::string& className) {
  const auto& missing = current().missingClasses;
  return std::find(missing.begin(), missing.end(), className) != missing.end();
}

bool excludeFromCaptureKnown() {
  const SystemInfo& s = current();
  // Minor and build matter only for major 10: 10.0 needs build 19041 or later.
  if (s.major != 10) return s.major > 10;
  return s.minor > 0 || s.build >= 19041;
}

}  // namespace quorvel::sim

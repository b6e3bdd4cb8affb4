// The machine's kind, as installed. Set while the process is still single threaded
// (at start-up, or by a test between cases).
#include "quorvel/machine/system.h"

#include <algorithm>

namespace quorvel::machine {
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
  if (s.major != 10) return s.major > 10;
  return s.minor > 0 || s.build >= 19041;
}

}  // namespace quorvel::machine

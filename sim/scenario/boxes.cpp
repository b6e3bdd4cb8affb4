// How long boxes stay open, and the lines they wrote as they opened.
#include "scenario/boxes.h"

#include <atomic>
#include <mutex>

#include "quorvel/sim.h"
#include "scenario/scenario.h"

namespace quorvel::sim {
namespace {

// A lone number needs no mutex: being atomic, it can be set by a scenario load while another
// thread reads it for a box.
std::atomic<unsigned long> dismissAfter{0};

struct Lines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

Lines& lines() {
  static Lines l;
  return l;
}

}  // namespace

void setBoxDismissAfterMs(unsigned long ms) { dismissAfter = ms; }

unsigned long boxDismissAfterMs() { return dismissAfter; }

void recordBoxLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(lines().mutex);
  lines().lines.push_back(line);
}

std::vector<std::string> boxLines() {
  attachToLayer();
  std::lock_guard<std::mutex> lock(lines().mutex);
  // The copy is made while the lock is held, so the caller can walk it while further boxes add
  // lines.
  return lines().lines;
}

void clearBoxLines() {
  attachToLayer();
  std::lock_guard<std::mutex> lock(lines().mutex);
  lines().lines.clear();
}

}  // namespace quorvel::sim

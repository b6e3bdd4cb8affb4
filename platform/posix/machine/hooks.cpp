// The machine's installed answers. They are set while the process is still single
// threaded (at start-up, or by a test between cases) and read from any thread.
#include "quorvel/machine/hooks.h"

#include <atomic>

namespace quorvel::machine {
namespace {

std::atomic<bool (*)(const char*, long*)> faultHook{nullptr};
std::atomic<std::optional<Clock::time_point> (*)()> nextActionHook{nullptr};
std::atomic<bool (*)(Clock::time_point)> deliverHook{nullptr};
std::atomic<unsigned long (*)()> dismissHook{nullptr};
std::atomic<void (*)(const std::string&)> boxLineHook{nullptr};

}  // namespace

void installHooks(const Hooks& hooks) {
  faultHook = hooks.injectFault;
  nextActionHook = hooks.nextActionDue;
  deliverHook = hooks.deliverDueAction;
  dismissHook = hooks.boxDismissAfterMs;
  boxLineHook = hooks.recordBoxLine;
}

bool injectFault(const char* call, long* error) {
  if (error) *error = 0;
  auto hook = faultHook.load();
  return hook ? hook(call, error) : false;
}

std::optional<Clock::time_point> nextActionDue() {
  auto hook = nextActionHook.load();
  return hook ? hook() : std::nullopt;
}

bool deliverDueAction(Clock::time_point now) {
  auto hook = deliverHook.load();
  return hook ? hook(now) : false;
}

unsigned long boxDismissAfterMs() {
  auto hook = dismissHook.load();
  return hook ? hook() : 0;
}

void recordBoxLine(const std::string& line) {
  if (auto hook = boxLineHook.load()) hook(line);
}

}  // namespace quorvel::machine

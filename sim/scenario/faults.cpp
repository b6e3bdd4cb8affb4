// The calls the scenario wants to fail: the nth call of an API and the count after it.
// Any thread may ask (sockets, the user interface), so the counts are kept under a lock.
#include "scenario/faults.h"

#include <map>
#include <mutex>

#include "quorvel/sim.h"

namespace quorvel::sim {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<Fault> faults;
  std::map<std::string, long long> calls;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void installFaults(std::vector<Fault> faults) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.faults = std::move(faults);
  r.calls.clear();
}

bool injectFault(const char* call, long* error) {
  if (error) *error = 0;
  if (!call) return false;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.faults.empty()) return false;
  const long long n = ++r.calls[call];
  for (const Fault& f : r.faults) {
    if (f.call != call || n < f.nth) continue;
    // Counted from nth, so that a huge count cannot overflow the sum.
    if (f.count != 0 && n - f.nth >= f.count) continue;
    if (error) *error = f.error;
    return true;
  }
  return false;
}

}  // namespace quorvel::sim

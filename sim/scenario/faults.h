// The calls the scenario wants to fail (injectFault itself is in quorvel/sim.h).
#pragma once

#include <string>
#include <vector>

namespace quorvel::sim {

struct Fault {
  std::string call;
  long long nth = 1;
  long long count = 1;  // 0: every call from the nth on
  long error = 0;
};

// Replaces the faults, and starts every call's count again.
void installFaults(std::vector<Fault> faults);

}  // namespace quorvel::sim

/*
 * Lets a replaceable function decide whether a named call fails, and asks the machine hook while
 * none is set.
 */
#include "sockets/fault.h"

#include <atomic>

#include "quorvel/machine/hooks.h"

namespace quorvel::sockets {
namespace {
std::atomic<FaultSource> override{nullptr};
}

void setFaultSource(FaultSource source) { override.store(source); }

bool faultFor(const char* call, int defaultCode, int* code) {
  long error = 0;
  // Loaded once, so the null test and the call use the same pointer.
  const FaultSource source = override.load();
  const bool fails = source != nullptr ? source(call, &error) : machine::injectFault(call, &error);
  if (!fails) return false;
  *code = error != 0 ? static_cast<int>(error) : defaultCode;
  return true;
}

}  // namespace quorvel::sockets

// COM faults on top of the simulation's count of calls by name.
#include "com/faults.h"

#include "com/trace.h"
#include "quorvel/machine/hooks.h"

namespace quorvel::com {

bool injectedResult(const char* call, HRESULT* hr) {
  long code = 0;
  if (!machine::injectFault(call, &code)) return false;
  // A fault's code is stored as the 32-bit value it is; 0 would be S_OK, which no
  // scenario can give, so it means "none given".
  const HRESULT result = code == 0 ? E_FAIL : static_cast<HRESULT>(code);
  if (hr) *hr = result;
  if (tracing()) trace("fault " + std::string(call) + " " + hexResult(result));
  return true;
}

}  // namespace quorvel::com

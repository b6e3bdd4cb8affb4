// The scenario's faults for COM calls. A call is named as the tool holds it:
// "IGraphBuilder::AddFilter", "CoCreateInstance:CLSID_SampleGrabber",
// "QueryInterface:IID_IVideoWindow". A failure code makes the call do nothing but
// empty its out-parameters and return it; a success code (S_FALSE, say) lets the call
// do its work and return that code instead of its own.
#pragma once

#include <string>

#include "quorvel/posix/objbase.h"

namespace quorvel::com {

// True when this call of `call` is one the scenario names; *hr then holds the code to
// answer with: the fault's "hr", or E_FAIL when it gives none.
// The name is taken as it is, without a copy: GetCurrentBuffer asks on every frame tick,
// and a tick allocates nothing.
bool injectedResult(const char* call, HRESULT* hr);
inline bool injectedResult(const std::string& call, HRESULT* hr) { return injectedResult(call.c_str(), hr); }

}  // namespace quorvel::com

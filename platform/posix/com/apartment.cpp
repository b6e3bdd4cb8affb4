// CoInitialize per thread: the first call enters an apartment, each later one on the
// same thread only counts, and every success (S_FALSE too) wants its CoUninitialize.
// A thread stays in the kind of apartment it entered first.
#include "com/apartment.h"

#include <string>

#include "com/faults.h"
#include "com/trace.h"
#include "quorvel/posix/objbase.h"

namespace quorvel::com {
namespace {

struct Apartment {
  long entered = 0;
  bool multithreaded = false;
};

thread_local Apartment apartment;

}  // namespace

bool threadInitialised() { return apartment.entered > 0; }

}  // namespace quorvel::com

using quorvel::com::apartment;

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved) return E_INVALIDARG;
  const bool multithreaded = (dwCoInit & COINIT_APARTMENTTHREADED) == 0;
  HRESULT hr = S_OK;
  if (quorvel::com::injectedResult("CoInitialize", &hr) && FAILED(hr)) {
    if (quorvel::com::tracing()) quorvel::com::trace("com CoInitialize " + quorvel::com::hexResult(hr));
    return hr;
  }
  if (apartment.entered > 0 && apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
  const HRESULT own = apartment.entered > 0 ? S_FALSE : S_OK;
  if (apartment.entered == 0) apartment.multithreaded = multithreaded;
  ++apartment.entered;
  const HRESULT result = hr != S_OK ? hr : own;
  if (quorvel::com::tracing()) quorvel::com::trace("com CoInitialize " + quorvel::com::hexResult(result));
  return result;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize(void) {
  // One too many is harmless, as it is on Windows.
  if (apartment.entered == 0) return;
  --apartment.entered;
  if (quorvel::com::tracing()) quorvel::com::trace("com CoUninitialize " + std::to_string(apartment.entered));
}

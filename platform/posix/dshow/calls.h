// What every DirectShow object of the layer shares: IUnknown for classes that add
// interfaces to a base that already has one, the scenario's faults for the calls the
// tool makes, and the trace.
#pragma once

#include <utility>

#include <string>

#include "com/faults.h"
#include "com/object.h"
#include "com/trace.h"
#include "quorvel/dshow.h"

// A class deriving from a layer object and from more SDK interfaces answers IUnknown
// for all of them through the one object.
#define QUORVEL_DSHOW_IUNKNOWN                                                                                   \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return queryInterface(iid, out); } \
  ULONG STDMETHODCALLTYPE AddRef() override { return addReference(); }                                           \
  ULONG STDMETHODCALLTYPE Release() override { return releaseReference(); }

namespace quorvel::dshow {

// The scenario's word on one call, asked before the call does anything.
class Fault {
 public:
  explicit Fault(const char* call) : injected_(com::injectedResult(call, &hr_)) {}
  // A failure code: the call empties its out-parameters and returns code().
  bool fails() const { return injected_ && FAILED(hr_); }
  HRESULT code() const { return hr_; }
  // A success code replaces the call's own success; its own failure stands.
  HRESULT answer(HRESULT own) const { return injected_ && SUCCEEDED(own) ? hr_ : own; }

 private:
  HRESULT hr_ = S_OK;
  bool injected_;
};

inline void trace(const std::string& line) {
  if (com::tracing()) com::trace(line);
}

// Wide names of the SDK's records in UTF-8, as the trace shows them.
std::string narrow(const std::wstring& text);

// Takes a reference that goes with the pointer.
template <class T>
T* addRef(T* p) {
  if (p) p->AddRef();
  return p;
}

// A new object of class T, made from `arguments`, for COM's CoCreateInstance: the
// caller gets the `iid` interface with one reference, or the failure and a null pointer.
template <class T, class... Arguments>
HRESULT createObject(REFIID iid, void** object, Arguments&&... arguments) {
  if (!object) return E_POINTER;
  *object = nullptr;
  T* made = new T(std::forward<Arguments>(arguments)...);
  const HRESULT hr = made->queryInterfaceQuietly(iid, object);
  made->Release();
  return hr;
}

template <class T>
void releaseAndClear(T*& p) {
  if (T* held = p) {
    p = nullptr;
    held->Release();
  }
}

}  // namespace quorvel::dshow

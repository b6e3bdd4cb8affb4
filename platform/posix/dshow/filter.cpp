/*
 * Gives filters their common behaviour: an ordered list of pins, a place in a graph, a run state
 * and a clock. The COM calls work on these, while derived filters override the hooks that choose
 * media types and react to state changes. Joining a graph swaps the filter's own stream lock for
 * the graph's, and leaving swaps it back.
 */
#include "dshow/filter.h"

#include <algorithm>
#include <cstring>

#include "com/wide_text.h"
#include "dshow/enumerators.h"
#include "dshow/filter_graph.h"

namespace quorvel::dshow {

Filter::Filter(REFCLSID clsid, std::wstring defaultName)
    : com::Implements<IBaseFilter>(narrow(defaultName)), clsid_(clsid), defaultName_(std::move(defaultName)) {}

void* Filter::findInterface(REFIID iid) {
  // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves all
  // three.
  if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) return static_cast<IBaseFilter*>(this);
  return nullptr;
}

// The derived filter lets go of its own things first, while the pins still exist. Each pin is then
// disconnected and orphaned before its release, since someone else may hold a reference and keep
// the pin alive longer than the filter.
void Filter::teardown() {
  release();
  for (Pin* pin : pins_) {
    pin->breakConnection();
    pin->orphan();
    pin->Release();
  }
  pins_.clear();
  releaseAndClear(clock_);
}

// Takes over the caller's reference without adding one; teardown releases it.
Pin* Filter::addPin(Pin* pin) {
  pins_.push_back(pin);
  return pin;
}

Pin* Filter::addPin(std::wstring name, PIN_DIRECTION direction, REFGUID category) {
  return addPin(new Pin(this, std::move(name), direction, category));
}

Pin* Filter::firstPin(PIN_DIRECTION direction) const {
  for (Pin* pin : pins_)
    if (pin->direction() == direction) return pin;
  return nullptr;
}

// Unless a derived filter overrides this, its input pins refuse every type.
bool Filter::acceptsInput(const Pin&, const MediaType&) const { return false; }

std::vector<MediaType> Filter::proposedTypes(const Pin&) const { return {}; }

// The proposals are computed afresh, so the answer can depend on what the input is connected to.
// Frame rate is not compared, only the kinds of type and the frame size.
bool Filter::acceptsOutput(const Pin& output, const MediaType& type) const {
  for (const MediaType& offered : proposedTypes(output))
    if (offered.major == type.major && offered.sub == type.sub && offered.format == type.format &&
        offered.width() == type.width() && offered.height() == type.height())
      return true;
  return false;
}

void Filter::changeState(FILTER_STATE to) {
  const FILTER_STATE from = state_;
  if (from == to) return;
  // Set before the hook, so that stateChanged sees the new state when it asks state().
  state_ = to;
  stateChanged(from, to);
}

// ---- IPersist, IMediaFilter --------------------------------------------------------------

HRESULT Filter::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = clsid_;
  return S_OK;
}

HRESULT Filter::Stop() {
  changeState(State_Stopped);
  return S_OK;
}

HRESULT Filter::Pause() {
  changeState(State_Paused);
  return S_OK;
}

HRESULT Filter::Run(REFERENCE_TIME) {
  // A stopped filter passes through Paused, so the hook sees Stopped to Paused and then Paused to
  // Running, not one jump.
  if (state_ == State_Stopped) changeState(State_Paused);
  changeState(State_Running);
  return S_OK;
}

// The timeout is ignored, because changeState has finished by the time the call that asked for it
// returns.
HRESULT Filter::GetState(DWORD, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  *State = state_;
  return S_OK;
}

HRESULT Filter::SetSyncSource(IReferenceClock* pClock) {
  // The new clock is referenced before the old one is released, so setting the same clock again
  // cannot drop its last reference.
  if (pClock) pClock->AddRef();
  releaseAndClear(clock_);
  clock_ = pClock;
  return S_OK;
}

HRESULT Filter::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  *pClock = addRef(clock_);
  return S_OK;
}

// ---- IBaseFilter --------------------------------------------------------------------------

HRESULT Filter::EnumPins(IEnumPins** ppEnum) {
  const Fault fault("IBaseFilter::EnumPins");
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  if (fault.fails()) return fault.code();
  *ppEnum = new PinEnumerator(this, pins_);
  return fault.answer(S_OK);
}

// A pin's id is its name here, matched exactly; the first match is returned with a reference for
// the caller.
HRESULT Filter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  *ppPin = nullptr;
  for (Pin* pin : pins_)
    if (pin->name() == Id) {
      *ppPin = addRef<IPin>(pin);
      return S_OK;
    }
  return VFW_E_NOT_FOUND;
}

HRESULT Filter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  copyName(name_, pInfo->achName, MAX_FILTER_NAME);
  // The caller has to release this reference.
  pInfo->pGraph = addRef(graphInterface_);
  return S_OK;
}

HRESULT Filter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  // Stored without a reference: the graph holds the filter, and a reference back would keep both
  // alive for good. On leaving, a null pGraph clears the pointer and the name.
  graphInterface_ = pGraph;
  graph_ = dynamic_cast<FilterGraph*>(com::objectOf(pGraph));
  // A graph that is not the layer's own leaves graph_ null, and the filter keeps its own lock.
  streamLock_ = graph_ ? &graph_->streamLock() : &ownLock_;
  name_ = pGraph && pName ? pName : L"";
  return S_OK;
}

// As the SDK's base filters, ours carry no vendor text.
HRESULT Filter::QueryVendorInfo(LPWSTR* pVendorInfo) {
  if (pVendorInfo) *pVendorInfo = nullptr;
  return E_NOTIMPL;
}

// ---- helpers --------------------------------------------------------------------------------

Filter* filterOf(IUnknown* unknown) { return dynamic_cast<Filter*>(com::objectOf(unknown)); }

// The capacity counts the terminator and must be at least 1, or the subtraction wraps. With
// capacity 4, "Input" becomes "Inp" and a terminator.
void copyName(const std::wstring& name, WCHAR* out, std::size_t capacity) {
  const std::size_t n = std::min(name.size(), capacity - 1);
  std::copy_n(name.data(), n, out);
  out[n] = L'\0';
}

// The caller frees the text with CoTaskMemFree; null comes back when the allocation fails.
LPWSTR taskMemString(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (out) copyName(text, out, text.size() + 1);
  return out;
}

std::string narrow(const std::wstring& text) { return com::utf8FromWide(text.c_str()); }

}  // namespace quorvel::dshow

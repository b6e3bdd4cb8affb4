// The graph's filters, their names, and the run state.
#include "dshow/filter_graph.h"

#include <algorithm>
#include <cstdio>

#include "dshow/enumerators.h"
#include "dshow/filter.h"
#include "dshow/video_renderer.h"

namespace quorvel::dshow {

FilterGraph::FilterGraph() : com::Implements<IGraphBuilder, IMediaControl, IVideoWindow>("Filter Graph") {}

void* FilterGraph::findInterface(REFIID iid) {
  // IGraphBuilder derives from IFilterGraph, so the same pointer answers for both.
  if (iid == IID_IGraphBuilder || iid == IID_IFilterGraph) return static_cast<IGraphBuilder*>(this);
  if (iid == IID_IMediaControl) return static_cast<IMediaControl*>(this);
  // Always there, renderer or not: the calls say whether there is one to pass them to.
  if (iid == IID_IVideoWindow) return static_cast<IVideoWindow*>(this);
  return nullptr;
}

void FilterGraph::teardown() {
  // Stopping first ends the streaming before any filter is taken out.
  changeState(State_Stopped);
  // A graph that goes with filters in it lets go of each, as RemoveFilter would.
  for (;;) {
    // The list is read again each round, since removeFilter shortens it.
    std::vector<Filter*> left = filters();
    if (left.empty()) break;
    removeFilter(left.front());
  }
}

FilterGraph* graphOf(IUnknown* unknown) { return dynamic_cast<FilterGraph*>(com::objectOf(unknown)); }

unsigned long FilterGraph::version() const {
  std::lock_guard<std::recursive_mutex> lock(streamLock_);
  return version_;
}

// Returns a copy, so a caller can walk it without the lock while the graph's own list changes. The
// pointers carry no references of their own.
std::vector<Filter*> FilterGraph::filters() const {
  std::lock_guard<std::recursive_mutex> lock(streamLock_);
  return filters_;
}

bool FilterGraph::contains(const Filter* filter) const {
  std::lock_guard<std::recursive_mutex> lock(streamLock_);
  return filter && std::find(filters_.begin(), filters_.end(), filter) != filters_.end();
}

// With several renderers in the graph, the one added first is returned; null means there is none.
VideoRenderer* FilterGraph::videoRenderer() const {
  std::lock_guard<std::recursive_mutex> lock(streamLock_);
  for (Filter* f : filters_)
    if (auto* renderer = dynamic_cast<VideoRenderer*>(f)) return renderer;
  return nullptr;
}

// ---- filters --------------------------------------------------------------------------

HRESULT FilterGraph::addFilter(Filter* filter, LPCWSTR name) {
  if (!filter) return E_POINTER;
  std::wstring chosen;
  HRESULT result = S_OK;
  {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    // contains takes the same lock again, which works because the mutex is recursive. The second
    // test refuses a filter that already belongs to another graph.
    if (contains(filter) || filter->graph()) return E_INVALIDARG;
    auto taken = [&](const std::wstring& candidate) {
      return std::any_of(filters_.begin(), filters_.end(), [&](Filter* f) { return f->name() == candidate; });
    };
    // An empty name counts as none, just like a null one.
    std::wstring base = name && *name ? name : filter->defaultName();
    // MAX_FILTER_NAME is 128, so the base keeps at most 122 characters; five more for the suffix
    // and one for the terminator fill the buffer exactly.
    base = base.substr(0, MAX_FILTER_NAME - 6);  // room for the " 0001" a second one gets
    chosen = base;
    if (taken(chosen)) {
      result = VFW_E_DUPLICATE_NAME;
      // The first free number wins. If "Camera" is taken the new filter becomes "Camera 0001", and
      // the next one "Camera 0002", both with the success code VFW_S_DUPLICATE_NAME. Only when all
      // 9999 are taken does the failure code stand, and the filter is not added.
      for (int n = 1; n <= 9999 && result == VFW_E_DUPLICATE_NAME; ++n) {
        wchar_t suffix[8];
        std::swprintf(suffix, 8, L" %04d", n);
        if (!taken(base + suffix)) {
          chosen = base + suffix;
          result = VFW_S_DUPLICATE_NAME;
        }
      }
      if (FAILED(result)) return result;
    }
    // This is the graph's reference, released in removeFilter.
    filter->AddRef();
    filters_.push_back(filter);
    ++version_;
    // Done under the lock, so the next addFilter already sees this name as taken.
    filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), chosen.c_str());
  }
  trace("graph add \"" + narrow(chosen) + "\" " + filter->className());
  return result;
}

HRESULT FilterGraph::removeFilter(Filter* filter) {
  {
    std::lock_guard<std::recursive_mutex> lock(streamLock_);
    auto at = std::find(filters_.begin(), filters_.end(), filter);
    if (!filter || at == filters_.end()) return VFW_E_NOT_FOUND;
    // The connections are broken and the source forgotten under the stream lock, so this does not
    // happen in the middle of a sample's delivery.
    for (Pin* pin : filter->pins()) pin->breakConnection();
    if (auto* source = dynamic_cast<StreamSource*>(filter)) streaming_.forget(source);
    filters_.erase(at);
    // Makes existing filter enumerators answer out of sync until they are reset.
    ++version_;
  }
  // Called after the lock is dropped, because stateChanged expects the stream lock not to be held.
  filter->Stop();
  // Traced before JoinFilterGraph clears the name.
  trace("graph remove \"" + narrow(filter->name()) + "\"");
  filter->JoinFilterGraph(nullptr, nullptr);
  // Comes last, as it may be the final reference and destroy the filter.
  filter->Release();
  return S_OK;
}

HRESULT FilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  const Fault fault("IGraphBuilder::AddFilter");
  if (fault.fails()) return fault.code();
  if (!pFilter) return E_POINTER;
  Filter* filter = filterOf(pFilter);
  // Samples travel between the layer's own filters only.
  if (!filter) return E_INVALIDARG;
  return fault.answer(addFilter(filter, pName));
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  const Fault fault("IGraphBuilder::RemoveFilter");
  if (fault.fails()) return fault.code();
  if (!pFilter) return E_POINTER;
  // For a filter that is not the layer's own, filterOf gives null, and removeFilter answers
  // VFW_E_NOT_FOUND.
  return fault.answer(removeFilter(filterOf(pFilter)));
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  const Fault fault("IGraphBuilder::EnumFilters");
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  if (fault.fails()) return fault.code();
  *ppEnum = new FilterEnumerator(this);
  return fault.answer(S_OK);
}

HRESULT FilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  if (!pName || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  std::lock_guard<std::recursive_mutex> lock(streamLock_);
  for (Filter* f : filters_)
    if (f->name() == pName) {
      *ppFilter = addRef<IBaseFilter>(f);
      return S_OK;
    }
  return VFW_E_NOT_FOUND;
}

HRESULT FilterGraph::SetDefaultSyncSource() {
  // The streaming thread keeps time with the host's steady clock; there is no
  // reference clock object to hand the filters.
  return S_OK;
}

// These three succeed without doing anything.
HRESULT FilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }
HRESULT FilterGraph::Abort() { return S_OK; }
HRESULT FilterGraph::ShouldOperationContinue() { return S_OK; }

// No file sources on this host: the graph renders cameras only.
HRESULT FilterGraph::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
HRESULT FilterGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** ppFilter) {
  // Cleared so that a caller ignoring the failure code finds null, not an uninitialised pointer.
  if (ppFilter) *ppFilter = nullptr;
  return E_NOTIMPL;
}

// ---- state ------------------------------------------------------------------------------

void FilterGraph::changeState(FILTER_STATE to) {
  if (state_ == to) return;
  const std::vector<Filter*> all = filters();
  if (to == State_Running) {
    if (state_ == State_Stopped)
      for (Filter* f : all) f->Pause();
    const auto runStart = std::chrono::steady_clock::now();
    for (Filter* f : all) f->Run(0);
    std::vector<StreamSource*> sources;
    for (Filter* f : all)
      if (auto* source = dynamic_cast<StreamSource*>(f)) sources.push_back(source);
    state_ = to;
    // Before the stream starts: its first frame has a trace line of its own, which
    // must never come before this one.
    trace("graph run");
    streaming_.start(sources, runStart);
    // A long run's live objects, sampled at every start, show whether switches leak.
    if (com::tracing()) trace("com objects " + std::to_string(com::liveObjects()));
    return;
  }
  // The thread goes first, so that no frame is on its way while filters change state.
  streaming_.stop();
  for (Filter* f : all) to == State_Paused ? f->Pause() : f->Stop();
  state_ = to;
  trace(to == State_Paused ? "graph pause" : "graph stop");
}

// Run, Pause and Stop share one pattern: a failing fault returns before any state changes,
// otherwise the change is made in full and the fault object has the last word on the result.
HRESULT FilterGraph::Run() {
  const Fault fault("IMediaControl::Run");
  if (fault.fails()) return fault.code();
  changeState(State_Running);
  return fault.answer(S_OK);
}

HRESULT FilterGraph::Pause() {
  const Fault fault("IMediaControl::Pause");
  if (fault.fails()) return fault.code();
  changeState(State_Paused);
  return fault.answer(S_OK);
}

HRESULT FilterGraph::Stop() {
  const Fault fault("IMediaControl::Stop");
  if (fault.fails()) return fault.code();
  changeState(State_Stopped);
  return fault.answer(S_OK);
}

// Does not wait for anything: state changes complete within the call, so this is a plain Stop,
// with the same fault handling.
HRESULT FilterGraph::StopWhenReady() { return Stop(); }

HRESULT FilterGraph::GetState(LONG, OAFilterState* pfs) {
  if (!pfs) return E_POINTER;
  // State changes here are complete when the call that asked for them returns.
  *pfs = state_;
  return S_OK;
}

HRESULT FilterGraph::RenderFile(BSTR) { return E_NOTIMPL; }
HRESULT FilterGraph::AddSourceFilter(BSTR, IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}
// Automation collections are not part of this host.
HRESULT FilterGraph::get_FilterCollection(IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}
HRESULT FilterGraph::get_RegFilterCollection(IDispatch** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

}  // namespace quorvel::dshow

// What every filter of the layer shares: its pins, its name and graph, its state, and
// the hooks through which a filter says which media types its pins take and what it
// does with a sample.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "dshow/calls.h"
#include "dshow/media_type.h"
#include "dshow/pin.h"
#include "dshow/sample.h"

namespace quorvel::dshow {

class FilterGraph;

class Filter : public com::Implements<IBaseFilter> {
 public:
  // The lock under which samples flow and connections change: the graph's while the
  // filter is in one.
  std::recursive_mutex& streamLock() const { return *streamLock_; }
  FilterGraph* graph() const { return graph_; }
  const std::wstring& name() const { return name_; }
  // Used when AddFilter is given no name.
  const std::wstring& defaultName() const { return defaultName_; }
  const std::vector<Pin*>& pins() const { return pins_; }
  FILTER_STATE state() const { return state_; }
  const CLSID& classId() const { return clsid_; }

  // Hooks for the pins. An input pin takes a type when acceptsInput says so; a pin
  // proposes proposedTypes (an input pin usually none), and an output pin by default
  // takes exactly one of its own proposals.
  virtual bool acceptsInput(const Pin& input, const MediaType& type) const;
  virtual std::vector<MediaType> proposedTypes(const Pin& pin) const;
  virtual bool acceptsOutput(const Pin& output, const MediaType& type) const;
  virtual void pinConnected(Pin& /*pin*/) {}
  virtual void pinDisconnected(Pin& /*pin*/) {}
  // A sample arrives at `input`. Streaming thread, stream lock held.
  virtual void receive(Pin& /*input*/, const Sample& /*sample*/) {}
  virtual void endOfStream(Pin& /*input*/) {}

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override;
  // IMediaFilter
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) override;
  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) override;

 protected:
  Filter(REFCLSID clsid, std::wstring defaultName);
  // The pins in the order EnumPins lists them; the filter keeps the reference.
  Pin* addPin(Pin* pin);
  Pin* addPin(std::wstring name, PIN_DIRECTION direction, REFGUID category = GUID_NULL);
  // The first pin of that direction.
  Pin* firstPin(PIN_DIRECTION direction) const;

  // State changes, on the thread that changes the graph's state, stream lock not held.
  virtual void stateChanged(FILTER_STATE /*from*/, FILTER_STATE /*to*/) {}
  // What the filter holds beyond its pins goes here; runs before the pins go.
  virtual void release() {}

  void* findInterface(REFIID iid) override;
  void teardown() final;

 private:
  void changeState(FILTER_STATE to);

  const CLSID clsid_;
  const std::wstring defaultName_;
  std::wstring name_;
  FilterGraph* graph_ = nullptr;  // not a reference: the graph holds the filter
  IFilterGraph* graphInterface_ = nullptr;
  std::recursive_mutex ownLock_;
  std::recursive_mutex* streamLock_ = &ownLock_;
  std::vector<Pin*> pins_;
  FILTER_STATE state_ = State_Stopped;
  IReferenceClock* clock_ = nullptr;
};

// The layer's filter behind an interface pointer, or null for anything else.
Filter* filterOf(IUnknown* unknown);

// Wide text into a fixed SDK buffer, cut to fit.
void copyName(const std::wstring& name, WCHAR* out, std::size_t capacity);
// A CoTaskMemAlloc'd copy, for QueryId and the like.
LPWSTR taskMemString(const std::wstring& text);

}  // namespace quorvel::dshow

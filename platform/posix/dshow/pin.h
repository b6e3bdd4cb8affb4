// A pin of one of the layer's filters. The filter holds one reference to each of its
// pins; a pin knows its filter only by pointer and loses it when the filter goes, so a
// pin the caller still holds stays a valid object that answers as an orphan.
//
// A connection holds a reference from each pin to the other. Connecting and
// disconnecting happen under the graph's stream lock, so the streaming thread, which
// delivers under the same lock, never sees a connection half made or half gone.
#pragma once

#include <string>
#include <vector>

#include "dshow/calls.h"
#include "dshow/media_type.h"
#include "dshow/sample.h"

namespace quorvel::dshow {

class Filter;

class Pin : public com::Implements<IPin> {
 public:
  Pin(Filter* filter, std::wstring name, PIN_DIRECTION direction, REFGUID category = GUID_NULL);

  Filter* filter() const { return filter_; }
  const std::wstring& name() const { return name_; }
  PIN_DIRECTION direction() const { return direction_; }
  // PIN_CATEGORY_CAPTURE or _PREVIEW for the outputs that carry one.
  const GUID& category() const { return category_; }
  bool connected() const { return peer_ != nullptr; }
  Pin* peer() const { return peer_; }
  const MediaType& connectionType() const { return type_; }
  // "Capture Filter"."Capture"
  std::string label() const;

  // An output pin's connection to `input`: the given type when it is complete, else
  // the first of this pin's and then the input's proposals that both ends accept
  // (and that match the given partial type).
  HRESULT connectTo(Pin* input, const AM_MEDIA_TYPE* type);
  // Both ends, whatever the state: for a filter leaving the graph or going away.
  void breakConnection();
  // An output pin hands a sample to the filter of the pin it feeds. Streaming thread,
  // stream lock held.
  void deliver(const Sample& sample) const;
  void orphan() { filter_ = nullptr; }

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // What the pin would take or offer, as its filter says.
  bool accepts(const MediaType& type) const;
  std::vector<MediaType> proposals() const;

 protected:
  void* findInterface(REFIID iid) override;
  void teardown() override;

 private:
  HRESULT receiveFrom(Pin* output, const MediaType& type);
  void takePeer(Pin* peer, const MediaType& type);
  void dropPeer();

  Filter* filter_;
  const std::wstring name_;
  const PIN_DIRECTION direction_;
  const GUID category_;
  Pin* peer_ = nullptr;
  MediaType type_;
};

// The layer's pin behind an interface pointer, or null for anything else.
Pin* pinOf(IUnknown* unknown);

}  // namespace quorvel::dshow

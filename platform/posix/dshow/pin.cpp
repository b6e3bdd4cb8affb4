/*
 * Joins an output pin to an input pin and passes samples across. connectTo drives the work from
 * the output: it gathers candidate types, takes the first that both filters accept, lets the input
 * record it through receiveFrom, then records its own side. Each side holds a counted reference to
 * the other and its own copy of the type, so both sides have to be dropped to end a connection.
 * The filter is a plain pointer that may be null; it decides on types, is told of each change and
 * supplies the stream lock.
 */
#include "dshow/pin.h"

#include <cstring>

#include "dshow/enumerators.h"
#include "dshow/filter.h"

namespace quorvel::dshow {

Pin::Pin(Filter* filter, std::wstring name, PIN_DIRECTION direction, REFGUID category)
    : com::Implements<IPin>(narrow(name)),
      filter_(filter),
      name_(std::move(name)),
      direction_(direction),
      category_(category) {}

void* Pin::findInterface(REFIID iid) { return iid == IID_IPin ? static_cast<IPin*>(this) : nullptr; }

void Pin::teardown() { breakConnection(); }

std::string Pin::label() const {
  return "\"" + (filter_ ? narrow(filter_->name()) : std::string()) + "\".\"" + narrow(name_) + "\"";
}

bool Pin::accepts(const MediaType& type) const {
  if (!filter_) return false;
  return direction_ == PINDIR_INPUT ? filter_->acceptsInput(*this, type) : filter_->acceptsOutput(*this, type);
}

std::vector<MediaType> Pin::proposals() const {
  return filter_ ? filter_->proposedTypes(*this) : std::vector<MediaType>{};
}

void Pin::takePeer(Pin* peer, const MediaType& type) {
  peer->AddRef();
  peer_ = peer;
  type_ = type;
  // Told last, so that the filter already finds the peer and the type in place when it looks at
  // the pin.
  if (filter_) filter_->pinConnected(*this);
}

void Pin::dropPeer() {
  Pin* peer = peer_;
  if (!peer) return;
  // Cleared before the filter is told, so the filter sees an unconnected pin. The peer is released
  // last, through the local pointer, since that may be its final reference.
  peer_ = nullptr;
  type_ = MediaType();
  if (filter_) filter_->pinDisconnected(*this);
  peer->Release();
}

HRESULT Pin::receiveFrom(Pin* output, const MediaType& type) {
  if (peer_) return VFW_E_ALREADY_CONNECTED;
  // connectTo has checked this already, but ReceiveConnection comes here directly.
  if (filter_ && filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!accepts(type)) return VFW_E_TYPE_NOT_ACCEPTED;
  takePeer(output, type);
  return S_OK;
}

HRESULT Pin::connectTo(Pin* input, const AM_MEDIA_TYPE* wanted) {
  if (!input) return E_POINTER;
  if (direction_ != PINDIR_OUTPUT || input->direction_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  if (!filter_ || !input->filter_) return E_UNEXPECTED;
  if (input->filter_ == filter_) return VFW_E_CIRCULAR_GRAPH;
  std::lock_guard<std::recursive_mutex> lock(filter_->streamLock());
  // When both filters share one stream lock, this guard just nests inside the first, which a
  // recursive mutex permits.
  std::lock_guard<std::recursive_mutex> inputLock(input->filter_->streamLock());
  if (peer_ || input->peer_) return VFW_E_ALREADY_CONNECTED;
  if (filter_->state() != State_Stopped || input->filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;

  std::vector<MediaType> candidates;
  // A type with all three GUIDs and a format block is complete: it becomes the only candidate and
  // the pins' proposals are not asked for. Anything less serves as a pattern.
  if (wanted && wanted->majortype != GUID_NULL && wanted->subtype != GUID_NULL && wanted->formattype != GUID_NULL &&
      wanted->cbFormat != 0) {
    candidates.emplace_back(*wanted);
  } else {
    // The output's proposals come first and so win over the input's when both would do.
    for (MediaType& t : proposals()) candidates.push_back(std::move(t));
    for (MediaType& t : input->proposals()) candidates.push_back(std::move(t));
    // With only the subtype set to RGB24, for example, a YUY2 proposal is dropped and an RGB24 one
    // stays, whatever its size.
    if (wanted) std::erase_if(candidates, [&](const MediaType& t) { return !t.matches(*wanted); });
  }
  for (const MediaType& type : candidates) {
    if (!accepts(type)) continue;
    // The input commits first. If it refuses, neither side has changed and the next candidate can
    // be tried.
    if (input->receiveFrom(this, type) != S_OK) continue;
    takePeer(input, type);
    trace("graph connect " + label() + " -> " + input->label() + " " + type.describe());
    return S_OK;
  }
  return VFW_E_NO_ACCEPTABLE_TYPES;
}

// Ends the connection on both sides, from either pin. Unlike Disconnect it does not ask whether
// the filter is stopped.
void Pin::breakConnection() {
  Pin* peer = peer_;
  if (!peer) return;
  std::unique_lock<std::recursive_mutex> lock;
  // The peer's filter lends its lock when this pin has none; with no filter on either side, no
  // lock is taken.
  if (Filter* either = filter_ ? filter_ : peer->filter_) lock = std::unique_lock(either->streamLock());
  if (direction_ == PINDIR_OUTPUT) trace("graph disconnect " + label() + " -> " + peer->label());
  // The peer's reference to us may be the last one; we must not touch ourselves after it.
  peer->AddRef();
  // After a one-sided Disconnect the peer may no longer point back here, or may have another
  // partner that must be left alone.
  if (peer->peer_ == this) peer->dropPeer();
  dropPeer();
  peer->Release();
}

void Pin::deliver(const Sample& sample) const {
  // A direct call on the caller's thread, with no queue and no lock taken here; the streaming
  // thread already holds the stream lock. Without a connection the sample is silently dropped.
  if (peer_ && peer_->filter_) peer_->filter_->receive(*peer_, sample);
}

Pin* pinOf(IUnknown* unknown) { return dynamic_cast<Pin*>(com::objectOf(unknown)); }

// ---- IPin -------------------------------------------------------------------------------

HRESULT Pin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  if (direction_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  Pin* input = pinOf(pReceivePin);
  // Samples travel between our own pins only; a foreign pin offers no transport.
  if (!input) return VFW_E_NO_TRANSPORT;
  return connectTo(input, pmt);
}

HRESULT Pin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  if (direction_ != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  Pin* output = pinOf(pConnector);
  if (!output) return VFW_E_NO_TRANSPORT;
  if (output->direction_ != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (!filter_) return E_UNEXPECTED;
  std::lock_guard<std::recursive_mutex> lock(filter_->streamLock());
  // Records the input's side only; the connecting output has to record its own, as connectTo does.
  return receiveFrom(output, MediaType(*pmt));
}

HRESULT Pin::Disconnect() {
  if (!filter_) return E_UNEXPECTED;
  std::lock_guard<std::recursive_mutex> lock(filter_->streamLock());
  if (!peer_) return S_FALSE;
  if (filter_->state() != State_Stopped) return VFW_E_NOT_STOPPED;
  // Drops this side only. The other pin keeps its reference and still counts as connected until it
  // is disconnected too.
  dropPeer();
  return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** pPin) {
  if (!pPin) return E_POINTER;
  *pPin = addRef(static_cast<IPin*>(peer_));
  return peer_ ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  const Fault fault("IPin::ConnectionMediaType");
  if (!pmt) return E_POINTER;
  if (fault.fails()) {
    std::memset(pmt, 0, sizeof *pmt);
    return fault.code();
  }
  if (!peer_) {
    // A zeroed record has no format block, so a caller who frees it after the failure does no
    // harm.
    std::memset(pmt, 0, sizeof *pmt);
    return VFW_E_NOT_CONNECTED;
  }
  type_.copyTo(pmt);
  return fault.answer(S_OK);
}

HRESULT Pin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  // The caller receives a reference of its own to the filter and must release it.
  pInfo->pFilter = filter_ ? addRef(static_cast<IBaseFilter*>(filter_)) : nullptr;
  pInfo->dir = direction_;
  copyName(name_, pInfo->achName, MAX_PIN_NAME);
  return S_OK;
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* pPinDir) {
  const Fault fault("IPin::QueryDirection");
  if (!pPinDir) return E_POINTER;
  if (fault.fails()) return fault.code();
  *pPinDir = direction_;
  return fault.answer(S_OK);
}

HRESULT Pin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  *Id = taskMemString(name_);
  // The pin's name doubles as its id.
  return *Id ? S_OK : E_OUTOFMEMORY;
}

HRESULT Pin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  // A refusal is S_FALSE, which SUCCEEDED() counts as success, so callers must compare with S_OK.
  return accepts(MediaType(*pmt)) ? S_OK : S_FALSE;
}

HRESULT Pin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  // The list is worked out at the time of the call: the overlay mixer's output, for one, offers
  // nothing until its input is connected.
  if (!ppEnum) return E_POINTER;
  *ppEnum = new MediaTypeEnumerator(proposals());
  return S_OK;
}

// Like the SDK's base pins, ours do not report which pins of the filter feed which.
HRESULT Pin::QueryInternalConnections(IPin** apPin, ULONG* nPin) {
  (void)apPin;
  (void)nPin;
  return E_NOTIMPL;
}

HRESULT Pin::EndOfStream() {
  if (direction_ != PINDIR_INPUT) return E_UNEXPECTED;
  if (filter_) {
    // Takes the lock that covers frame delivery, so the end of the stream cannot overtake a frame
    // still being handled.
    std::lock_guard<std::recursive_mutex> lock(filter_->streamLock());
    filter_->endOfStream(*this);
  }
  return S_OK;
}

// Pins queue no samples, so a flush has nothing to discard and only the direction is checked.
HRESULT Pin::BeginFlush() { return direction_ == PINDIR_INPUT ? S_OK : E_UNEXPECTED; }
HRESULT Pin::EndFlush() { return direction_ == PINDIR_INPUT ? S_OK : E_UNEXPECTED; }
HRESULT Pin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

}  // namespace quorvel::dshow

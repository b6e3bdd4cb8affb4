#include "dshow/sample_grabber.h"

#include <cstring>

#include "dshow/factories.h"

namespace quorvel::dshow {

SampleGrabber::SampleGrabber() : Filter(CLSID_SampleGrabber, L"Sample Grabber") {
  input_ = addPin(L"Input", PINDIR_INPUT);
  output_ = addPin(L"Output", PINDIR_OUTPUT);
}

void* SampleGrabber::findInterface(REFIID iid) {
  if (iid == IID_ISampleGrabber) return static_cast<ISampleGrabber*>(this);
  return Filter::findInterface(iid);
}

void SampleGrabber::release() {
  // Runs before the lock below because forgetSample takes the same non-recursive mutex.
  forgetSample();
  std::lock_guard<std::mutex> lock(mutex_);
  releaseAndClear(callback_);
}

void SampleGrabber::forgetSample() {
  std::lock_guard<std::mutex> lock(mutex_);
  latest_ = Sample();
  ended_ = false;
}

// What SetMediaType asked for, field by field, and only video it can describe: a
// format block without a whole VIDEOINFOHEADER (FORMAT_VideoInfo2, say) is refused.
bool SampleGrabber::acceptsInput(const Pin&, const MediaType& type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (wanted_.major != GUID_NULL && wanted_.major != type.major) return false;
  if (wanted_.sub != GUID_NULL && wanted_.sub != type.sub) return false;
  if (wanted_.format != GUID_NULL && wanted_.format != type.format) return false;
  if (type.major == MEDIATYPE_Video && !type.videoInfo()) return false;
  return true;
}

std::vector<MediaType> SampleGrabber::proposedTypes(const Pin& pin) const {
  // The input proposes nothing of its own, so its type has to come from the caller or the upstream
  // pin.
  if (&pin == output_ && input_->connected()) return {input_->connectionType()};
  return {};
}

void SampleGrabber::pinConnected(Pin& pin) {
  if (&pin != input_) return;
  // A frame from an earlier connection may have another size or format, so GetCurrentBuffer must
  // not find it now.
  forgetSample();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inputConnected_ = true;
  }
  trace("grabber connected " + std::to_string(pin.connectionType().width()) + "x" +
        std::to_string(pin.connectionType().height()));
}

void SampleGrabber::pinDisconnected(Pin& pin) {
  if (&pin != input_) return;
  forgetSample();
  std::lock_guard<std::mutex> lock(mutex_);
  inputConnected_ = false;
}

void SampleGrabber::stateChanged(FILTER_STATE from, FILTER_STATE to) {
  if (to == State_Stopped && from != State_Stopped) trace("grabber samples " + std::to_string(samplesReceived()));
  // Leaving the stopped state re-arms one-shot mode. The kept sample stays readable after a stop,
  // and received_ is not reset, so the traced count runs over the object's whole life.
  if (from == State_Stopped) {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = false;
  }
}

long long SampleGrabber::samplesReceived() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void SampleGrabber::receive(Pin&, const Sample& sample) {
  ISampleGrabberCB* callback = nullptr;
  bool first = false;
  bool endNow = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // In one-shot mode the stream has ended after the first sample: the graph keeps
    // running, but nothing more passes.
    if (ended_) return;
    first = received_ == 0;
    ++received_;
    // Written before the sample can be fetched, so whoever has fetched it finds the
    // line already in the trace, ahead of whatever that caller does next.
    if (first && sample.bytes) trace("grabber first-sample " + std::to_string(sample.bytes->size()));
    // The bytes are never changed once made, so keeping the sample is keeping a copy.
    if (buffering_) latest_ = sample;
    if (oneShot_) endNow = ended_ = true;
    callback = addRef(callback_);
  }
  if (callback) {
    if (sample.bytes) {
      std::vector<unsigned char> copy(*sample.bytes);
      callback->BufferCB(sample.seconds, copy.data(), static_cast<LONG>(copy.size()));
    }
    callback->Release();
  }
  output_->deliver(sample);
  if (endNow && output_->connected() && output_->peer()->filter())
    output_->peer()->filter()->endOfStream(*output_->peer());
}

// ---- ISampleGrabber -----------------------------------------------------------------------

HRESULT SampleGrabber::SetOneShot(BOOL OneShot) {
  const Fault fault("ISampleGrabber::SetOneShot");
  if (fault.fails()) return fault.code();
  std::lock_guard<std::mutex> lock(mutex_);
  oneShot_ = OneShot != FALSE;
  return fault.answer(S_OK);
}

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* pType) {
  const Fault fault("ISampleGrabber::SetMediaType");
  if (fault.fails()) return fault.code();
  if (!pType) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // Of this type only the three GUIDs are compared later; a frame size in its format block
  // restricts nothing.
  wanted_ = MediaType(*pType);
  return fault.answer(S_OK);
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* pType) {
  const Fault fault("ISampleGrabber::GetConnectedMediaType");
  if (!pType) return E_POINTER;
  std::memset(pType, 0, sizeof *pType);
  if (fault.fails()) return fault.code();
  // Reads the pin's connection itself, so it needs the stream lock and may wait for a frame in
  // progress.
  std::lock_guard<std::recursive_mutex> lock(streamLock());
  if (!input_->connected()) return VFW_E_NOT_CONNECTED;
  input_->connectionType().copyTo(pType);
  return fault.answer(S_OK);
}

HRESULT SampleGrabber::SetBufferSamples(BOOL BufferThem) {
  const Fault fault("ISampleGrabber::SetBufferSamples");
  if (fault.fails()) return fault.code();
  std::lock_guard<std::mutex> lock(mutex_);
  buffering_ = BufferThem != FALSE;
  // Switching buffering back on thus starts empty, and GetCurrentBuffer answers VFW_E_WRONG_STATE
  // until the next sample.
  if (!buffering_) latest_ = Sample();
  return fault.answer(S_OK);
}

HRESULT SampleGrabber::GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) {
  const Fault fault("ISampleGrabber::GetCurrentBuffer");
  if (!pBufferSize) return E_POINTER;
  if (fault.fails()) {
    *pBufferSize = 0;
    return fault.code();
  }
  // Only the grabber's own lock: the stream lock is held for a whole frame's way
  // through the graph, and the tick must not wait for the next frame to copy this one.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!buffering_) return E_INVALIDARG;
  if (!inputConnected_) return VFW_E_NOT_CONNECTED;
  if (!latest_.bytes) return VFW_E_WRONG_STATE;
  const LONG size = static_cast<LONG>(latest_.bytes->size());
  // A null buffer asks for the size; otherwise *pBufferSize is the capacity in bytes, despite the
  // LONG pointer. For a 320x240 RGB24 frame the first call reports 230400, and a second with
  // 230399 fails and leaves the value as it was.
  if (!pBuffer) {
    *pBufferSize = size;
    return fault.answer(S_OK);
  }
  if (*pBufferSize < size) return E_OUTOFMEMORY;
  std::memcpy(pBuffer, latest_.bytes->data(), latest_.bytes->size());
  *pBufferSize = size;
  return fault.answer(S_OK);
}

// Samples travel here as shared byte blocks, not as IMediaSample objects.
HRESULT SampleGrabber::GetCurrentSample(IMediaSample** ppSample) {
  if (ppSample) *ppSample = nullptr;
  return E_NOTIMPL;
}

// Only the buffer callback (1): the sample callback (0) would need IMediaSample.
HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) {
  if (pCallback && WhichMethodToCallback != 1) return WhichMethodToCallback == 0 ? E_NOTIMPL : E_INVALIDARG;
  // Taken before the old callback is released: setting the same object again could otherwise
  // destroy it. A null callback just clears the slot, whatever the method number.
  if (pCallback) pCallback->AddRef();
  std::lock_guard<std::mutex> lock(mutex_);
  releaseAndClear(callback_);
  callback_ = pCallback;
  return S_OK;
}

HRESULT createSampleGrabber(REFIID iid, void** object) { return createObject<SampleGrabber>(iid, object); }

}  // namespace quorvel::dshow

// The Sample Grabber: passes samples through unchanged and, with buffering on, keeps
// the latest one for GetCurrentBuffer. The type given to SetMediaType decides what its
// input takes at the next connection; the output carries whatever the input got.
#pragma once

#include <mutex>

#include "dshow/filter.h"

namespace quorvel::dshow {

class SampleGrabber final : public Filter, public ISampleGrabber {
 public:
  SampleGrabber();
  QUORVEL_DSHOW_IUNKNOWN

  bool acceptsInput(const Pin& input, const MediaType& type) const override;
  std::vector<MediaType> proposedTypes(const Pin& pin) const override;
  void pinConnected(Pin& pin) override;
  void pinDisconnected(Pin& pin) override;
  void receive(Pin& input, const Sample& sample) override;

  long long samplesReceived() const;

  // ISampleGrabber
  HRESULT STDMETHODCALLTYPE SetOneShot(BOOL OneShot) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(const AM_MEDIA_TYPE* pType) override;
  HRESULT STDMETHODCALLTYPE GetConnectedMediaType(AM_MEDIA_TYPE* pType) override;
  HRESULT STDMETHODCALLTYPE SetBufferSamples(BOOL BufferThem) override;
  HRESULT STDMETHODCALLTYPE GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) override;
  HRESULT STDMETHODCALLTYPE GetCurrentSample(IMediaSample** ppSample) override;
  HRESULT STDMETHODCALLTYPE SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) override;

 private:
  void* findInterface(REFIID iid) override;
  void stateChanged(FILTER_STATE from, FILTER_STATE to) override;
  void release() override;
  void forgetSample();

  Pin* input_;
  Pin* output_;
  // Guards everything below: the streaming thread writes it, the tool's calls read it.
  mutable std::mutex mutex_;
  MediaType wanted_;  // GUID_NULL fields accept anything
  bool oneShot_ = false;
  bool buffering_ = false;
  bool ended_ = false;           // one-shot: the first sample has come, the stream has ended
  bool inputConnected_ = false;  // as the input pin last told us, readable without the stream lock
  Sample latest_;
  long long received_ = 0;
  ISampleGrabberCB* callback_ = nullptr;
};

}  // namespace quorvel::dshow

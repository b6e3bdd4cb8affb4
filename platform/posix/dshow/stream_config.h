// IAMStreamConfig for an output pin that offers exactly one format, as each of the
// machine's cameras does: the format, its one capability record, and SetFormat that
// takes that format and refuses any other.
#pragma once

#include "dshow/media_type.h"
#include "dshow/pin.h"

namespace quorvel::dshow {

// Mixed into the pin; the pin's own QueryInterface hands it out.
class StreamConfig : public IAMStreamConfig {
 public:
  StreamConfig(const Pin& pin, const MediaType& offered) : pin_(pin), offered_(offered) {}

  HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* piCount, int* piSize) override;
  HRESULT STDMETHODCALLTYPE GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

 private:
  const Pin& pin_;
  const MediaType offered_;
};

}  // namespace quorvel::dshow

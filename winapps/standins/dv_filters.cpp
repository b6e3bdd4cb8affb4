// The DV Video Encoder and the DV Video Decoder, as far as a capture graph of
// uncompressed video can tell: each takes only DV on its input, so the graph's
// connection search never puts them between a camera and the grabber, as on
// Windows, where the encoder's output and the decoder's input are DV. Neither
// codes a frame: no DV stream exists in the test prefix to give them one.
#include <dshow.h>

#include "dshow_kit.h"
#include "standins.h"

namespace quorvel::standins {
namespace {

bool isDv(const AM_MEDIA_TYPE& type) {
  if (type.majortype != MEDIATYPE_Video && type.majortype != MEDIATYPE_Interleaved) return false;
  static const GUID* const dv[] = {&MEDIASUBTYPE_dvsd, &MEDIASUBTYPE_dvhd, &MEDIASUBTYPE_dvsl,
                                   &MEDIASUBTYPE_dv25, &MEDIASUBTYPE_dv50, &MEDIASUBTYPE_dvh1};
  for (const GUID* g : dv)
    if (type.subtype == *g) return true;
  return false;
}

class DvInput final : public winapps::InputPin {
 public:
  using InputPin::InputPin;
  bool accepts(const AM_MEDIA_TYPE& type) override { return isDv(type); }
  HRESULT receive(IMediaSample*) override { return VFW_E_RUNTIME_ERROR; }
};

class DvOutput final : public winapps::OutputPin {
 public:
  using OutputPin::OutputPin;
  bool accepts(const AM_MEDIA_TYPE&) override { return false; }
  long bufferBytes() override { return 0; }
};

class DvFilter final : public winapps::Filter {
 public:
  explicit DvFilter(const CLSID& clsid) : Filter(clsid), input_(this, L"Input"), output_(this, L"Output") {}
  std::vector<winapps::Pin*> pins() override { return {&input_, &output_}; }

 private:
  DvInput input_;
  DvOutput output_;
};

}  // namespace

HRESULT createDvFilter(const CLSID& clsid, IUnknown** made) {
  *made = static_cast<IBaseFilter*>(new DvFilter(clsid));
  return S_OK;
}

}  // namespace quorvel::standins

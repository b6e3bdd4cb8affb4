// The DV Video Encoder and Decoder, as the graph meets them: an input that takes DV
// video only, and an output that offers a frame of the DV size: DV again from the
// encoder, bottom-up RGB24 from the decoder.
#include "dshow/dv_filters.h"
#include "dshow/factories.h"
#include "dshow/filter.h"

namespace quorvel::dshow {
namespace {

class DvFilter final : public Filter {
 public:
  DvFilter(REFCLSID clsid, const wchar_t* name, const GUID& outputSubtype)
      : Filter(clsid, name), outputSubtype_(outputSubtype) {
    input_ = addPin(L"Input", PINDIR_INPUT);
    addPin(L"Output", PINDIR_OUTPUT);
  }

  bool acceptsInput(const Pin&, const MediaType& type) const override { return isDvVideo(type) && type.videoInfo(); }

  std::vector<MediaType> proposedTypes(const Pin& pin) const override {
    if (pin.direction() != PINDIR_OUTPUT || !input_->connected()) return {};
    return {MediaType::video(outputSubtype_, 720, dvHeightFor(input_->connectionType().height()), 30)};
  }

 private:
  GUID outputSubtype_;
  Pin* input_;
};

}  // namespace

HRESULT createDvEncoder(REFIID iid, void** object) {
  return createObject<DvFilter>(iid, object, CLSID_DVVideoEnc, L"DV Video Encoder", MEDIASUBTYPE_dvsd);
}

HRESULT createDvDecoder(REFIID iid, void** object) {
  return createObject<DvFilter>(iid, object, CLSID_DVVideoCodec, L"DV Video Decoder", MEDIASUBTYPE_RGB24);
}

}  // namespace quorvel::dshow

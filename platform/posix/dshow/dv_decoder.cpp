// The DV Video Decoder, as the graph meets it: its input takes DV video only, its
// output offers bottom-up RGB24 of the DV frame size.
#include "dshow/dv_filters.h"
#include "dshow/factories.h"
#include "dshow/filter.h"

namespace quorvel::dshow {
namespace {

class DvDecoder final : public Filter {
 public:
  DvDecoder() : Filter(CLSID_DVVideoCodec, L"DV Video Decoder") {
    input_ = addPin(L"Input", PINDIR_INPUT);
    addPin(L"Output", PINDIR_OUTPUT);
  }

  bool acceptsInput(const Pin&, const MediaType& type) const override { return isDvVideo(type); }

  std::vector<MediaType> proposedTypes(const Pin& pin) const override {
    if (pin.direction() != PINDIR_OUTPUT || !input_->connected()) return {};
    return {MediaType::video(MEDIASUBTYPE_RGB24, 720, dvHeightFor(input_->connectionType().height()), 30)};
  }

 private:
  Pin* input_;
};

}  // namespace

HRESULT createDvDecoder(REFIID iid, void** object) { return createObject<DvDecoder>(iid, object); }

}  // namespace quorvel::dshow

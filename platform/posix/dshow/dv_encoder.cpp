// The DV Video Encoder, as the graph meets it: a filter whose input takes DV video
// only and whose output offers DV video of the same frame size.
#include "dshow/dv_filters.h"
#include "dshow/factories.h"
#include "dshow/filter.h"

namespace quorvel::dshow {
namespace {

class DvEncoder final : public Filter {
 public:
  DvEncoder() : Filter(CLSID_DVVideoEnc, L"DV Video Encoder") {
    input_ = addPin(L"Input", PINDIR_INPUT);
    addPin(L"Output", PINDIR_OUTPUT);
  }

  bool acceptsInput(const Pin&, const MediaType& type) const override { return isDvVideo(type) && type.videoInfo(); }

  std::vector<MediaType> proposedTypes(const Pin& pin) const override {
    if (pin.direction() != PINDIR_OUTPUT || !input_->connected()) return {};
    return {MediaType::video(MEDIASUBTYPE_dvsd, 720, dvHeightFor(input_->connectionType().height()), 30)};
  }

 private:
  Pin* input_;
};

}  // namespace

HRESULT createDvEncoder(REFIID iid, void** object) { return createObject<DvEncoder>(iid, object); }

}  // namespace quorvel::dshow

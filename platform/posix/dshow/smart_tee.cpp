// The Smart Tee: one video stream in, the same stream out of a capture and a preview
// pin. The capture graph builder puts it behind a camera that has no preview pin of
// its own.
#include "dshow/filter.h"
#include "dshow/filters.h"

namespace quorvel::dshow {
namespace {

class SmartTee final : public Filter {
 public:
  SmartTee() : Filter(CLSID_SmartTee, L"Smart Tee") {
    input_ = addPin(L"Input", PINDIR_INPUT);
    capture_ = addPin(L"Capture", PINDIR_OUTPUT, PIN_CATEGORY_CAPTURE);
    preview_ = addPin(L"Preview", PINDIR_OUTPUT, PIN_CATEGORY_PREVIEW);
  }

  bool acceptsInput(const Pin&, const MediaType& type) const override {
    return type.major == MEDIATYPE_Video && type.videoInfo();
  }

  std::vector<MediaType> proposedTypes(const Pin& pin) const override {
    if (pin.direction() != PINDIR_OUTPUT || !input_->connected()) return {};
    return {input_->connectionType()};
  }

  // Both branches get the same frame; its bytes are never written again.
  void receive(Pin&, const Sample& sample) override {
    capture_->deliver(sample);
    preview_->deliver(sample);
  }

 private:
  Pin* input_;
  Pin* capture_;
  Pin* preview_;
};

}  // namespace

Filter* newSmartTee() { return new SmartTee(); }

}  // namespace quorvel::dshow

// The colour converter the graph puts in front of a filter that wants bottom-up RGB24
// from a camera that delivers something else: YUY2 is converted pixel by pixel, and
// top-down RGB24 has its rows turned over.
#include <memory>

#include "dshow/filter.h"
#include "dshow/filters.h"
#include "dshow/pixels.h"

namespace quorvel::dshow {
namespace {

class ColourConverter final : public Filter {
 public:
  ColourConverter() : Filter(CLSID_Colour, L"Color Space Converter") {
    input_ = addPin(L"Input", PINDIR_INPUT);
    output_ = addPin(L"XForm Out", PINDIR_OUTPUT);
  }

  bool acceptsInput(const Pin&, const MediaType& type) const override {
    if (type.major != MEDIATYPE_Video || !type.videoInfo() || type.width() <= 0 || type.height() == 0) return false;
    if (type.isVideo(MEDIASUBTYPE_YUY2)) return type.width() % 2 == 0;
    return type.isVideo(MEDIASUBTYPE_RGB24);
  }

  std::vector<MediaType> proposedTypes(const Pin& pin) const override {
    if (&pin != output_ || !input_->connected()) return {};
    const MediaType& in = input_->connectionType();
    const VIDEOINFOHEADER* info = in.videoInfo();
    const double fps = info->AvgTimePerFrame > 0 ? 10000000.0 / static_cast<double>(info->AvgTimePerFrame) : 0;
    const LONG height = in.height() < 0 ? -in.height() : in.height();
    return {MediaType::video(MEDIASUBTYPE_RGB24, in.width(), height, fps)};
  }

  void receive(Pin&, const Sample& sample) override {
    if (!output_->connected() || !sample.bytes) return;
    const MediaType& in = input_->connectionType();
    const int width = in.width();
    const int height = in.height() < 0 ? -in.height() : in.height();
    if (sample.bytes->size() < in.sampleBytes()) return;
    // Already what the output carries: nothing to change.
    if (in.isVideo(MEDIASUBTYPE_RGB24) && in.height() > 0) {
      output_->deliver(sample);
      return;
    }
    auto out = std::make_shared<std::vector<unsigned char>>(rgb24Stride(width) * static_cast<std::size_t>(height));
    if (in.isVideo(MEDIASUBTYPE_YUY2))
      yuy2ToBottomUpRgb24(sample.bytes->data(), width, height, out->data());
    else
      flipRgb24Rows(sample.bytes->data(), width, height, out->data());
    output_->deliver(Sample{std::move(out), sample.index, sample.seconds});
  }

 private:
  Pin* input_;
  Pin* output_;
};

}  // namespace

Filter* newColourConverter() { return new ColourConverter(); }

}  // namespace quorvel::dshow

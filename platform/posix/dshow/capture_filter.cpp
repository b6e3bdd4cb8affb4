// The capture filter of one scenario camera: a "Capture" output pin, and a "Preview"
// one when the camera has it, both offering the camera's own format. It is the
// graph's source of frames: on the streaming thread it has the camera render frame
// after frame and sends each out of every connected pin.
#include <exception>
#include <memory>

#include "com/wide_text.h"
#include "dshow/factories.h"
#include "dshow/filter.h"
#include "dshow/property_pages.h"
#include "dshow/stream_config.h"
#include "dshow/streaming_thread.h"
#include "quorvel/machine/cameras.h"

namespace quorvel::dshow {
namespace {

MediaType cameraType(const cameras::CameraInfo& info) {
  if (info.format == cameras::PixelFormat::yuy2)
    return MediaType::video(MEDIASUBTYPE_YUY2, info.width, info.height, info.fps);
  // RGB24 is bottom-up unless the camera says otherwise; a top-down frame has a
  // negative height, which every filter downstream sees as it is.
  return MediaType::video(MEDIASUBTYPE_RGB24, info.width, info.topDown ? -info.height : info.height, info.fps);
}

// Pages are offered only when the camera lists them; with no list at all the object
// does not have the interface. Its format is the camera's one, as IAMStreamConfig says.
class CapturePin final : public Pin, public ISpecifyPropertyPages, public StreamConfig {
 public:
  CapturePin(Filter* filter, std::wstring name, REFGUID category, const std::optional<std::vector<std::string>>& pages,
             const MediaType& format)
      : Pin(filter, std::move(name), PINDIR_OUTPUT, category), StreamConfig(*this, format), pages_(pages) {}
  QUORVEL_DSHOW_IUNKNOWN

  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override {
    return listPages(pages_.value_or(std::vector<std::string>{}), pPages);
  }

 private:
  void* findInterface(REFIID iid) override {
    if (iid == IID_ISpecifyPropertyPages) return pages_ ? static_cast<ISpecifyPropertyPages*>(this) : nullptr;
    if (iid == IID_IAMStreamConfig) return static_cast<IAMStreamConfig*>(this);
    return Pin::findInterface(iid);
  }
  const std::optional<std::vector<std::string>> pages_;
};

class CaptureFilter final : public Filter, public ISpecifyPropertyPages, public StreamSource {
 public:
  CaptureFilter(std::size_t index, const cameras::CameraInfo& info)
      : Filter(GUID_NULL, com::wideFromUtf8(info.name.value_or("???"))),
        index_(index),
        info_(info),
        type_(cameraType(info)) {
    addPin(new CapturePin(this, L"Capture", PIN_CATEGORY_CAPTURE, info.pinPages, type_));
    if (info.previewPin) addPin(new CapturePin(this, L"Preview", PIN_CATEGORY_PREVIEW, info.pinPages, type_));
  }
  QUORVEL_DSHOW_IUNKNOWN

  std::vector<MediaType> proposedTypes(const Pin& pin) const override {
    return pin.direction() == PINDIR_OUTPUT ? std::vector<MediaType>{type_} : std::vector<MediaType>{};
  }

  // A live source has nothing to show before it runs, so paused it cannot cue.
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* State) override {
    const HRESULT hr = Filter::GetState(timeout, State);
    return SUCCEEDED(hr) && *State == State_Paused ? VFW_S_CANT_CUE : hr;
  }

  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override {
    return listPages(info_.filterPages.value_or(std::vector<std::string>{}), pPages);
  }

  double framesPerSecond() const override { return info_.fps; }
  int firstFrameDelayMs() const override { return info_.firstFrameMs; }

  void produceFrame(long long index, double seconds) override {
    if (!source_) return;
    bool wanted = false;
    for (Pin* pin : pins()) wanted = wanted || pin->connected();
    if (!wanted) return;
    std::shared_ptr<std::vector<unsigned char>> frame = freeBuffer();
    try {
      source_->render(index, seconds, frame->data());
    } catch (const std::exception&) {
      return;  // a frame the camera could not make is a frame dropped
    }
    const Sample sample{frame, index, seconds};
    for (Pin* pin : pins()) pin->deliver(sample);
  }

 private:
  void* findInterface(REFIID iid) override {
    if (iid == IID_ISpecifyPropertyPages)
      return info_.filterPages ? static_cast<ISpecifyPropertyPages*>(this) : nullptr;
    return Filter::findInterface(iid);
  }

  // The camera opens as the graph leaves Stopped, like a device that starts its stream.
  void stateChanged(FILTER_STATE from, FILTER_STATE) override {
    if (from != State_Stopped || source_) return;
    try {
      source_ = cameras::openCamera(index_);
    } catch (const std::exception&) {
      source_.reset();
    }
  }

  void release() override {
    std::lock_guard<std::recursive_mutex> lock(streamLock());
    source_.reset();
    buffers_.clear();
    buffers_.shrink_to_fit();
  }

  // Frames still held downstream (the grabber keeps the latest) stay untouched; a
  // buffer nobody else holds any more is written again.
  std::shared_ptr<std::vector<unsigned char>> freeBuffer() {
    for (auto& buffer : buffers_)
      if (buffer.use_count() == 1) return buffer;
    auto buffer = std::make_shared<std::vector<unsigned char>>(cameras::frameBytes(info_));
    if (buffers_.size() < 4) buffers_.push_back(buffer);
    return buffer;
  }

  const std::size_t index_;
  const cameras::CameraInfo info_;
  const MediaType type_;
  std::unique_ptr<cameras::FrameSource> source_;
  std::vector<std::shared_ptr<std::vector<unsigned char>>> buffers_;  // stream lock
};

}  // namespace

HRESULT createCaptureFilter(std::size_t cameraIndex, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (cameraIndex >= cameras::cameraCount()) return VFW_E_NOT_FOUND;
  // The property frame names the filter by the camera, "???" when it has no name,
  // as the tool's camera list does.
  auto* filter = new CaptureFilter(cameraIndex, cameras::cameraInfo(cameraIndex));
  const HRESULT hr = filter->queryInterfaceQuietly(iid, object);
  filter->Release();
  return hr;
}

}  // namespace quorvel::dshow

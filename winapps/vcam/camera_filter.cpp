// The camera's capture filter: one output pin of the capture category that offers
// the configured frame format, and a thread of its own that, while the graph runs,
// draws a frame at the configured rate, stamps it with the graph's stream time and
// hands it on.
#include "camera_filter.h"

#include <dshow.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <thread>

#include "cameras/frame_sources.h"
#include "dshow_kit.h"

namespace quorvel::vcam {
namespace {

using winapps::freeMediaType;

#ifndef E_PROP_ID_UNSUPPORTED
constexpr HRESULT E_PROP_ID_UNSUPPORTED = HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
#endif
#ifndef E_PROP_SET_UNSUPPORTED
constexpr HRESULT E_PROP_SET_UNSUPPORTED = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
#endif

class CameraFilter;

// The filter's single pin. Its format answers derive from info_, which is const, so the streaming
// thread and application calls can read it without a lock.
class CapturePin final : public winapps::OutputPin, public IKsPropertySet, public IAMStreamConfig {
 public:
  CapturePin(CameraFilter* filter, const cameras::CameraInfo& info);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IKsPropertySet) {
      *out = static_cast<IKsPropertySet*>(this);
    } else if (iid == IID_IAMStreamConfig) {
      *out = static_cast<IAMStreamConfig*>(this);
    } else {
      return Pin::QueryInterface(iid, out);
    }
    AddRef();
    return S_OK;
  }
  // Each base interface brings its own IUnknown; these overrides send them all to the one count in
  // Pin.
  STDMETHODIMP_(ULONG) AddRef() override { return Pin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Pin::Release(); }

  // The one format of the camera.
  bool accepts(const AM_MEDIA_TYPE& type) override {
    if (type.majortype != MEDIATYPE_Video || type.subtype != subtype()) return false;
    // The block's size and pointer are tested before it is read as a VIDEOINFOHEADER. The frame
    // rate is not compared, so a type that differs only there is accepted, and frames still come
    // at the configured rate.
    if (type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER) || !type.pbFormat) return false;
    const BITMAPINFOHEADER& bih = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    return bih.biWidth == info_.width && bih.biHeight == signedHeight();
  }
  std::vector<AM_MEDIA_TYPE> proposals() override {
    AM_MEDIA_TYPE t;
    winapps::makeVideoType(&t, subtype(), info_.width, signedHeight(), info_.fps);
    return {t};
  }
  long bufferBytes() override { return static_cast<long>(cameras::frameBytes(info_)); }
  long bufferCount() override { return 3; }

  // IKsPropertySet: the pin says it is the capture pin.
  STDMETHODIMP Set(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG) override { return E_PROP_SET_UNSUPPORTED; }
  STDMETHODIMP Get(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG size, PULONG returned) override {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    // The size is reported before the buffer is looked at, so a call with null data and a non-null
    // returned is a size query that succeeds.
    if (returned) *returned = sizeof(GUID);
    if (!data) return returned ? S_OK : E_POINTER;
    if (size < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = PIN_CATEGORY_CAPTURE;
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID set, ULONG id, PULONG support) override {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

  // IAMStreamConfig: one capability, the configured size and rate.
  STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    // Nothing is stored: the configured format is the only one, so a match changes nothing.
    return accepts(*type) ? S_OK : VFW_E_INVALIDMEDIATYPE;
  }
  STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override {
    if (!type) return E_POINTER;
    *type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!*type) return E_OUTOFMEMORY;
    winapps::makeVideoType(*type, subtype(), info_.width, signedHeight(), info_.fps);
    return S_OK;
  }
  STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override {
    if (!count || !size) return E_POINTER;
    *count = 1;
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
  }
  STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override {
    if (!type || !caps) return E_POINTER;
    // S_FALSE marks an index that has no capability and leaves both outputs untouched.
    if (index != 0) return S_FALSE;
    HRESULT hr = GetFormat(type);
    if (FAILED(hr)) return hr;
    auto* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
    std::memset(c, 0, sizeof *c);
    c->guid = FORMAT_VideoInfo;
    c->VideoStandard = 0;
    c->InputSize = c->MinCroppingSize = c->MaxCroppingSize = {info_.width, info_.height};
    c->MinOutputSize = c->MaxOutputSize = {info_.width, info_.height};
    c->CropGranularityX = c->CropGranularityY = c->OutputGranularityX = c->OutputGranularityY = 1;
    c->CropAlignX = c->CropAlignY = 1;
    c->MinFrameInterval = c->MaxFrameInterval = framePeriod();
    c->MinBitsPerSecond = c->MaxBitsPerSecond = static_cast<LONG>(bufferBytes() * 8.0 * info_.fps);
    return S_OK;
  }

  // In units of 100 ns, rounded to the nearest: 60 frames a second gives 166666.67, hence 166667.
  REFERENCE_TIME framePeriod() const { return static_cast<REFERENCE_TIME>(10000000.0 / info_.fps + 0.5); }

 private:
  const GUID& subtype() const {
    return info_.format == cameras::PixelFormat::yuy2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24;
  }
  // Bottom-up RGB has a positive height; top-down RGB a negative one; YUY2 is
  // top-down with a positive height.
  int signedHeight() const {
    return info_.topDown && info_.format == cameras::PixelFormat::rgb24 ? -info_.height : info_.height;
  }

  const cameras::CameraInfo info_;
};

// Owns the pin and the streaming thread. onRun() starts the thread, onStopping() sets the flag and
// wakes it from its timed wait, and onStopped() joins it.
class CameraFilter final : public winapps::Filter {
 public:
  CameraFilter(const CLSID& clsid, const cameras::CameraConfig& config)
      : Filter(clsid), config_(config), pin_(this, config.info) {}
  // The thread uses the pin and the configuration, so it has to be finished before the members go;
  // destroying a joinable std::thread would also end the process.
  ~CameraFilter() override { endThread(); }

  std::vector<winapps::Pin*> pins() override { return {&pin_}; }

 protected:
  bool live() const override { return true; }

  void onRun() override {
    // A thread left from before a pause goes on with its frame count.
    if (thread_.joinable()) return;
    {
      std::lock_guard lock(wake_);
      stopping_ = false;
    }
    thread_ = std::thread([this] { stream(); });
  }
  void onStopping() override {
    // The flag changes under the mutex, so the thread cannot test it and then miss the
    // notification.
    std::lock_guard lock(wake_);
    stopping_ = true;
    woken_.notify_all();
  }
  // The pin has released its buffers by now, so a thread waiting for one has been
  // let go.
  void onStopped() override { endThread(); }

 private:
  void endThread() {
    // Repeating the stop request does no harm, and it lets the destructor work when the graph
    // never stopped the filter.
    onStopping();
    if (thread_.joinable()) thread_.join();
  }

  // The frames go out at the configured rate from the first Run on; while the graph
  // is paused the camera sends nothing, as a live source does.
  void stream() {
    std::unique_ptr<cameras::FrameSource> source =
        config_.images ? cameras::openImageFolder(config_) : cameras::openScene(config_);
    const auto began = std::chrono::steady_clock::now();
    const auto first = began + std::chrono::milliseconds(config_.info.firstFrameMs);
    const std::chrono::duration<double> period(1.0 / config_.info.fps);
    const std::size_t bytes = cameras::frameBytes(config_.info);
    for (long long index = 0;; ++index) {
      // Reckoned from the first frame, not from the previous one, so rounding and slow frames do
      // not add up: at 25 a second with firstFrameMs 200, frame 3 is due 320 ms after the start. A
      // frame already overdue is not waited for.
      const auto due = first + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period * index);
      {
        std::unique_lock lock(wake_);
        if (woken_.wait_until(lock, due, [this] { return stopping_; })) return;
      }
      // The index still advances while paused, so frames keep to their timetable after a resume.
      if (state() != State_Running) continue;
      IMediaSample* sample = nullptr;
      if (FAILED(pin_.getBuffer(&sample)) || !sample) return;  // decommitted: stopping
      BYTE* data = nullptr;
      // A buffer too small for a whole frame is released undelivered rather than overrun.
      if (SUCCEEDED(sample->GetPointer(&data)) && static_cast<std::size_t>(sample->GetSize()) >= bytes) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        source->render(index, seconds, data);
        sample->SetActualDataLength(static_cast<long>(bytes));
        REFERENCE_TIME start = 0;
        // Without a stream time the stamp comes from the frame number: at 30 a second, frame 30
        // starts at 30 * 333333 = 9999990.
        if (!streamTime(&start)) start = index * pin_.framePeriod();
        REFERENCE_TIME stop = start + pin_.framePeriod();
        sample->SetTime(&start, &stop);
        // Media time counts frames, so a jump between samples shows how many were left out.
        LONGLONG mediaStart = index, mediaStop = index + 1;
        sample->SetMediaTime(&mediaStart, &mediaStop);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(index == 0);
        pin_.deliver(sample);
      }
      sample->Release();
    }
  }

  const cameras::CameraConfig config_;
  CapturePin pin_;
  std::thread thread_;
  std::mutex wake_;
  std::condition_variable woken_;
  bool stopping_ = false;
};

// Defined here because turning a CameraFilter pointer into its base needs the complete class.
CapturePin::CapturePin(CameraFilter* filter, const cameras::CameraInfo& info)
    : OutputPin(filter, L"Capture"), info_(info) {}

}  // namespace

// Only running out of memory becomes a result code; other exceptions from construction pass
// through to the caller.
HRESULT createCamera(const CLSID& clsid, const cameras::CameraConfig& config, IUnknown** made) {
  try {
    *made = static_cast<IBaseFilter*>(new CameraFilter(clsid, config));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quorvel::vcam

// DirectShow tests: scenarios of cameras, and the tool's capture graph built and torn
// down exactly as the tool does it, call for call. Every test is also a leak test
// (ComTest): the live objects, task memory and strings end where they started.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "com_fixture.h"

class DshowTest : public ComTest {
 protected:
  // A scenario holding these cameras (a JSON list of the cameras key's entries).
  void useCameras(const std::string& cameras) { loadScenario(std::string(R"({"cameras": )") + cameras + "}"); }

  // A still camera, `extra` being more keys of the entry: R"("format": "YUY2")".
  static std::string camera(int width, int height, const std::string& extra = "") {
    return "{\"name\": \"Cam " + std::to_string(width) + "\", \"width\": " + std::to_string(width) +
           ", \"height\": " + std::to_string(height) + ", \"scene\": {\"motion\": \"none\"}" +
           (extra.empty() ? "" : ", " + extra) + "}";
  }

  // A window for the video to live in, as the tool's hidden video owner.
  static HWND ownerWindow() {
    return CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 100, 50, 320, 240, nullptr, nullptr, instance(), nullptr);
  }

  // The grabber's sample size once one has come; 0 if none comes. The wait is long
  // enough for a stalled graph only to fail it, never a slow machine.
  static LONG waitForSample(ISampleGrabber* grabber) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      LONG size = 0;
      if (grabber->GetCurrentBuffer(&size, nullptr) == S_OK) return size;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
  }
};

// The thirteen references of the tool's capture graph, and its operations: the same
// calls with the same arguments in the same order as the tool's capture code.
struct ToolGraph {
  ICreateDevEnum* deviceEnum = nullptr;
  IEnumMoniker* cameraEnum = nullptr;
  IGraphBuilder* graph = nullptr;
  ICaptureGraphBuilder2* builder = nullptr;
  IBaseFilter* captureFilter = nullptr;
  IBaseFilter* nullRenderer = nullptr;
  IBaseFilter* dvEncoder = nullptr;
  IBaseFilter* dvDecoder = nullptr;
  IBaseFilter* overlayMixer = nullptr;
  IBaseFilter* grabberFilter = nullptr;
  ISampleGrabber* grabber = nullptr;
  IVideoWindow* videoWindow = nullptr;
  IMediaControl* mediaControl = nullptr;

  HRESULT captureResult = E_FAIL;  // RenderStream of each branch
  HRESULT previewResult = E_FAIL;
  HRESULT runResult = E_FAIL;
  LONG frameWidth = 0, frameHeight = 0;

  static constexpr DWORD context = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

  HRESULT open() {
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, context, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, context, IID_ICreateDevEnum,
                          reinterpret_cast<void**>(&deviceEnum));
    if (FAILED(hr)) return hr;
    return deviceEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &cameraEnum, 0);
  }

  // The next camera of the enumerator, bound to a capture filter into `filter`.
  HRESULT bindNextCamera(IBaseFilter** filter) {
    IMoniker* moniker = nullptr;
    HRESULT hr = cameraEnum->Next(1, &moniker, nullptr);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
    moniker->Release();
    return hr;
  }

  // The grabber, the Null Renderer and the mixer, created and added under names of
  // the graph's choosing, beside the bound camera: what RenderStream works between.
  HRESULT addBranchFilters() {
    for (auto [clsid, target] :
         {std::pair{&CLSID_SampleGrabber, &grabberFilter}, std::pair{&CLSID_NullRenderer, &nullRenderer},
          std::pair{&CLSID_OverlayMixer, &overlayMixer}}) {
      const HRESULT hr = CoCreateInstance(*clsid, nullptr, context, IID_IBaseFilter, reinterpret_cast<void**>(target));
      if (FAILED(hr)) return hr;
    }
    for (IBaseFilter* f : {captureFilter, grabberFilter, nullRenderer, overlayMixer}) {
      const HRESULT hr = graph->AddFilter(f, nullptr);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Returns the first failing result, S_OK when every step worked.
  HRESULT build(HWND owner, ULONG index, DWORD colourKey, int width, int height) {
#define STEP(call)                             \
  do {                                         \
    const HRESULT stepResult = (call);         \
    if (FAILED(stepResult)) return stepResult; \
  } while (0)
    STEP(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, context, IID_ICaptureGraphBuilder2,
                          reinterpret_cast<void**>(&builder)));
    STEP(builder->SetFiltergraph(graph));
    cameraEnum->Reset();
    if (index != 0 && cameraEnum->Skip(index) != S_OK) return E_INVALIDARG;
    IMoniker* moniker = nullptr;
    if (cameraEnum->Next(1, &moniker, nullptr) != S_OK) return E_INVALIDARG;
    HRESULT bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&captureFilter));
    if (SUCCEEDED(bound)) bound = graph->AddFilter(captureFilter, L"Capture Filter");
    moniker->Release();
    STEP(bound);
    STEP(CoCreateInstance(CLSID_SampleGrabber, nullptr, context, IID_IBaseFilter,
                          reinterpret_cast<void**>(&grabberFilter)));
    STEP(graph->AddFilter(grabberFilter, L"Sample Grabber"));
    STEP(grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber)));
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    STEP(grabber->SetMediaType(&type));
    STEP(grabber->SetOneShot(FALSE));
    STEP(grabber->SetBufferSamples(TRUE));
    STEP(CoCreateInstance(CLSID_NullRenderer, nullptr, context, IID_IBaseFilter,
                          reinterpret_cast<void**>(&nullRenderer)));
    STEP(graph->AddFilter(nullRenderer, L"Null Renderer"));
    STEP(CoCreateInstance(CLSID_DVVideoEnc, nullptr, context, IID_IBaseFilter, reinterpret_cast<void**>(&dvEncoder)));
    STEP(graph->AddFilter(dvEncoder, L"DV Video Encoder"));
    STEP(CoCreateInstance(CLSID_DVVideoCodec, nullptr, context, IID_IBaseFilter, reinterpret_cast<void**>(&dvDecoder)));
    STEP(graph->AddFilter(dvDecoder, L"DV Video Decoder"));
    STEP(CoCreateInstance(CLSID_OverlayMixer, nullptr, context, IID_IBaseFilter,
                          reinterpret_cast<void**>(&overlayMixer)));
    STEP(graph->AddFilter(overlayMixer, L"Overlay Mixer"));
    captureResult =
        builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, captureFilter, grabberFilter, nullRenderer);
    STEP(captureResult);
    previewResult =
        builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, captureFilter, overlayMixer, nullptr);
    STEP(previewResult);
    applyColorKey(colourKey);
    STEP(readGrabberFrameSize());
    STEP(graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&videoWindow)));
    STEP(videoWindow->put_Owner(reinterpret_cast<OAHWND>(owner)));
    STEP(videoWindow->put_WindowStyle(WS_CHILD));
    STEP(videoWindow->SetWindowPosition(0, 0, width, height));
    STEP(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mediaControl)));
    runResult = mediaControl->Run();
    STEP(runResult);
#undef STEP
    return S_OK;
  }

  static IPin* findPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    IEnumPins* pins = nullptr;
    if (!filter || FAILED(filter->EnumPins(&pins))) return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
      PIN_DIRECTION d;
      pin->QueryDirection(&d);
      if (d == direction)
        found = pin;
      else
        pin->Release();
    }
    pins->Release();
    return found;
  }

  HRESULT applyColorKey(DWORD colourKey) {
    IPin* pin = findPin(overlayMixer, PINDIR_INPUT);
    if (!pin) return E_FAIL;
    IOverlay* overlay = nullptr;
    HRESULT hr = pin->QueryInterface(IID_IOverlay, reinterpret_cast<void**>(&overlay));
    if (SUCCEEDED(hr)) {
      const COLORREF key = RGB((colourKey >> 16) & 0xFF, (colourKey >> 8) & 0xFF, colourKey & 0xFF);
      COLORKEY record{CK_INDEX | CK_RGB, 0, key, key};
      hr = overlay->SetColorKey(&record);
      overlay->Release();
    }
    pin->Release();
    return hr;
  }

  HRESULT readGrabberFrameSize() {
    IPin* pin = findPin(grabberFilter, PINDIR_INPUT);
    if (!pin) return E_FAIL;
    AM_MEDIA_TYPE type{};
    HRESULT hr = pin->ConnectionMediaType(&type);
    if (SUCCEEDED(hr)) {
      const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
      frameWidth = info->bmiHeader.biWidth;
      frameHeight = info->bmiHeader.biHeight;
      if (type.cbFormat != 0) CoTaskMemFree(type.pbFormat);
      if (type.pUnk) type.pUnk->Release();
    }
    pin->Release();
    return hr;
  }

  template <class T>
  static void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
  }

  void teardown() {
    if (mediaControl) {
      mediaControl->Stop();
      release(mediaControl);
    }
    if (videoWindow) {
      videoWindow->put_Visible(OAFALSE);
      videoWindow->put_Owner(0);
      release(videoWindow);
    }
    release(overlayMixer);
    release(dvDecoder);
    release(dvEncoder);
    release(nullRenderer);
    release(grabber);
    release(grabberFilter);
    release(captureFilter);
    if (graph) {
      IEnumFilters* filters = nullptr;
      if (SUCCEEDED(graph->EnumFilters(&filters))) {
        IBaseFilter* filter = nullptr;
        while (filters->Next(1, &filter, nullptr) == S_OK) {
          graph->RemoveFilter(filter);
          filters->Reset();
          filter->Release();
        }
        filters->Release();
      }
    }
    release(builder);
  }

  void close() {
    teardown();
    release(graph);
    release(cameraEnum);
    release(deviceEnum);
  }
};

// The filters of a graph by name, in the graph's order.
inline std::vector<std::wstring> filterNames(IGraphBuilder* graph) {
  std::vector<std::wstring> names;
  IEnumFilters* filters = nullptr;
  if (FAILED(graph->EnumFilters(&filters))) return names;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    names.emplace_back(info.achName);
    if (info.pGraph) info.pGraph->Release();
    filter->Release();
  }
  filters->Release();
  return names;
}
